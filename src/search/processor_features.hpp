#pragma once

#include <span>

// A few functions that take most of a run's time have variants that use instructions only some
// processors have. Each such function keeps a list of its variants, the portable one last, and
// uses the first this processor runs, chosen once: at its first call, well after start-up, so
// that no resolver runs before the sanitizers' runtime is set up.

// What a variant needs of the processor.
enum class instruction_set {
    portable,
    popcnt,          // counting a word's bits in one instruction
    avx2,            // 256-bit registers
    avx512f,         // 512-bit registers
    avx512_compress, // 512-bit registers, with the compress instruction on 16-bit lanes (AVX-512 VBMI2, BW)
};

// Whether this processor runs the instructions. Only the portable ones where the build has no
// processor-specific variants.
bool processor_runs(instruction_set needed);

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
