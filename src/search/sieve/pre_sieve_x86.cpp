// The pre-sieve's combining of patterns, for x86-64 processors with 256- or 512-bit registers.

#include "pre_sieve_loops.hpp"

#if PREMIERS_AVX512F_VARIANTS
// The target attribute reaches this function alone, so call it only where the processor has
// AVX-512F: elsewhere it may stop on an illegal instruction.
__attribute__((target(PREMIERS_AVX512F_TARGET))) void combine_patterns_avx512f(const pattern_starts& starts,
                                                                               std::span<std::uint64_t> bits)
{
    combine_patterns_loop(starts, bits);
}
#endif

#if PREMIERS_AVX2_VARIANTS
__attribute__((target(PREMIERS_AVX2_TARGET))) void combine_patterns_avx2(const pattern_starts& starts,
                                                                         std::span<std::uint64_t> bits)
{
    // Each pattern must hold one word more than bits from its start: the loop reads word + 1 even
    // when the shift is 0.
    combine_patterns_loop(starts, bits);
}
#endif
