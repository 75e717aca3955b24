#include "processor_features.hpp"

// A build without processor-specific variants, or for a processor that has none.
bool processor_runs(instruction_set needed)
{
    return needed == instruction_set::portable;
}
