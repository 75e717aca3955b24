#pragma once

// What each instruction set that a variant may need asks of the processor, said once: the target
// attribute its variants are compiled with, a list of the processor's features. The build's check
// of the compiler (cmake/processor_variants.cmake), the run-time check (processor_runs) and the
// build's own targets (build_targets) all read the features from here. Macros, because a target
// attribute takes nothing but a string literal.

#define PREMIERS_POPCNT_TARGET "popcnt"
#define PREMIERS_BMI2_TARGET "bmi2"
#define PREMIERS_AVX2_TARGET "avx2"
#define PREMIERS_AVX512F_TARGET "avx512f"
// The compress instruction on 16-bit lanes (AVX-512 VBMI2, BW), with the popcnt loops around it.
#define PREMIERS_AVX512_COMPRESS_TARGET "avx512f,avx512bw,avx512vbmi2,popcnt"
