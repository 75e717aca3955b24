#include "processor_features.hpp"

namespace {

// Whether the processor has the feature, named as in a target attribute.
bool processor_has(std::string_view feature)
{
    if (feature == "popcnt") {
        return __builtin_cpu_supports("popcnt");
    }
    if (feature == "avx2") {
        return __builtin_cpu_supports("avx2");
    }
    if (feature == "avx512f") {
        return __builtin_cpu_supports("avx512f");
    }
    if (feature == "avx512bw") {
        return __builtin_cpu_supports("avx512bw");
    }
    if (feature == "avx512vbmi2") {
        return __builtin_cpu_supports("avx512vbmi2");
    }
    return false;
}

} // namespace

bool processor_runs(instruction_set needed)
{
    // Sets up what __builtin_cpu_supports reads, in case this runs before the library's own
    // constructor has.
    __builtin_cpu_init();
    return has_every_feature(needed, processor_has);
}
