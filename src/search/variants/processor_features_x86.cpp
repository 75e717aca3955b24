#include "processor_features.hpp"

#include <cpuid.h>

#include <cstring>

namespace {

// Whether this processor takes long over the deposit instruction.
bool this_processor_deposits_bits_slowly()
{
    unsigned eax = 0;
    unsigned ebx = 0;
    unsigned ecx = 0;
    unsigned edx = 0;
    if (__get_cpuid(0, &eax, &ebx, &ecx, &edx) == 0) {
        return false;
    }
    char vendor[12];
    std::memcpy(vendor, &ebx, 4);
    std::memcpy(vendor + 4, &edx, 4);
    std::memcpy(vendor + 8, &ecx, 4);
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) {
        return false;
    }
    const unsigned base_family = (eax >> 8) & 0xF;
    const unsigned family = base_family == 0xF ? base_family + ((eax >> 20) & 0xFF) : base_family;
    return deposits_bits_slowly(std::string_view(vendor, sizeof vendor), family);
}

// Whether the processor has the feature, named as in a target attribute.
bool processor_has(std::string_view feature)
{
    if (feature == "popcnt") {
        return __builtin_cpu_supports("popcnt");
    }
    if (feature == "bmi2") {
        return __builtin_cpu_supports("bmi2") && !this_processor_deposits_bits_slowly();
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
