#include "processor_features.hpp"

bool processor_runs(instruction_set needed)
{
    // Sets up what __builtin_cpu_supports reads, in case this runs before the library's own
    // constructor has.
    __builtin_cpu_init();
    switch (needed) {
    case instruction_set::portable:
        return true;
    case instruction_set::popcnt:
        return __builtin_cpu_supports("popcnt");
    case instruction_set::avx2:
        return __builtin_cpu_supports("avx2");
    case instruction_set::avx512f:
        return __builtin_cpu_supports("avx512f");
    case instruction_set::avx512_compress:
        return __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("avx512bw")
            && __builtin_cpu_supports("popcnt");
    }
    return false;
}
