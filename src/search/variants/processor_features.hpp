#pragma once

#include "instruction_sets.hpp"

#include <algorithm>
#include <cstddef>
#include <span>
#include <string_view>
#include <utility>

// A few functions that take most of a run's time have variants that use instructions only some
// processors have. Each such function keeps a list of its variants, best first, the portable one
// last, and calls the best this processor runs, chosen once: at its first call, well after
// start-up, so that no resolver runs before the sanitizers' runtime is set up. A build for
// processors that all run the best variant calls it directly.
//
// Names: the loop a function's variants share is FUNCTION_loop, in a header of loops that each
// variant inlines, so that it is compiled for that variant's instructions; the variant for an
// instruction set is FUNCTION_SET; the list is FUNCTION_variants.

// What a variant needs of the processor.
enum class instruction_set {
    portable,
    popcnt,          // counting a word's bits in one instruction
    bmi2,            // depositing bits in the places of a mask in one instruction, fast
    avx2,            // 256-bit registers
    avx512f,         // 512-bit registers
    avx512_compress, // 512-bit registers, with the compress instruction on 16-bit lanes
};

// The processor features the set needs, as its variants' target attribute lists them.
constexpr std::string_view needed_features(instruction_set set)
{
    switch (set) {
    case instruction_set::portable:
        return "";
    case instruction_set::popcnt:
        return PREMIERS_POPCNT_TARGET;
    case instruction_set::bmi2:
        return PREMIERS_BMI2_TARGET;
    case instruction_set::avx2:
        return PREMIERS_AVX2_TARGET;
    case instruction_set::avx512f:
        return PREMIERS_AVX512F_TARGET;
    case instruction_set::avx512_compress:
        return PREMIERS_AVX512_COMPRESS_TARGET;
    }
    return "";
}

// Whether has(feature) holds for every feature the set needs.
template <class Has>
constexpr bool has_every_feature(instruction_set set, Has has)
{
    for (std::string_view features = needed_features(set); !features.empty();) {
        const std::size_t comma = std::min(features.find(','), features.size());
        if (!has(features.substr(0, comma))) {
            return false;
        }
        features.remove_prefix(std::min(comma + 1, features.size()));
    }
    return true;
}

// Whether this processor runs the instructions. Only the portable ones where the build has no
// processor-specific variants.
bool processor_runs(instruction_set needed);

// Whether processors of vendor (as the processor names it) and family (extended family included)
// take long over the deposit instruction, when they have it. AMD's before Zen 3 (family 25) and
// Hygon's, Zen's kin, take tens to hundreds of cycles for it, where the portable code takes a few.
constexpr bool deposits_bits_slowly(std::string_view vendor, unsigned family)
{
    return (vendor == "AuthenticAMD" || vendor == "HygonGenuine") && family < 25;
}

// The features every processor the build is for has, between commas: the compiler tells so by its
// macros, one for each feature. BMI2 is left out: some processors that have it run its deposit
// instruction slowly, which only processor_runs tells.
inline constexpr std::string_view targeted_features = ","
#if defined(__POPCNT__)
                                                      "popcnt,"
#endif
#if defined(__AVX2__)
                                                      "avx2,"
#endif
#if defined(__AVX512F__)
                                                      "avx512f,"
#endif
#if defined(__AVX512BW__)
                                                      "avx512bw,"
#endif
#if defined(__AVX512VBMI2__)
                                                      "avx512vbmi2,"
#endif
    ;

// Whether every processor the build is for runs the instructions.
constexpr bool build_targets(instruction_set needed)
{
    return has_every_feature(needed, [](std::string_view feature) {
        for (std::size_t place = targeted_features.find(feature); place != std::string_view::npos;
             place = targeted_features.find(feature, place + 1)) {
            if (targeted_features[place - 1] == ',' && targeted_features[place + feature.size()] == ',') {
                return true;
            }
        }
        return false;
    });
}

template <class Function>
struct processor_variant {
    const char* name;
    instruction_set needs;
    Function* function;
};

// The first variant this processor runs; the last of the list is the portable one.
template <class Function>
Function* first_runnable(std::span<const processor_variant<Function>> variants)
{
    for (const processor_variant<Function>& variant : variants) {
        if (processor_runs(variant.needs)) {
            return variant.function;
        }
    }
    return variants.back().function;
}

// The place in the list of the first variant that every processor the build is for runs.
template <class Function, std::size_t count>
constexpr std::size_t first_targeted(const processor_variant<Function> (&variants)[count])
{
    std::size_t place = 0;
    while (place + 1 < count && !build_targets(variants[place].needs)) {
        ++place;
    }
    return place;
}

// Calls the best of variants that this processor runs with arguments. The variants after the
// first one the build targets are never better than it, and never looked at.
template <const auto& variants, class... Arguments>
[[gnu::always_inline]] inline decltype(auto) call_best_variant(Arguments&&... arguments)
{
    constexpr std::size_t targeted = first_targeted(variants);
    if constexpr (targeted == 0) {
        return variants[0].function(std::forward<Arguments>(arguments)...);
    } else {
        static const auto chosen = first_runnable(std::span(variants).first(targeted + 1));
        return chosen(std::forward<Arguments>(arguments)...);
    }
}
