// The combining of the sieve's patterns for x86-64 processors with 256- or 512-bit registers.

#include "sieve_pattern_loops.hpp"

#if PREMIERS_AVX512F_VARIANTS
__attribute__((target(PREMIERS_AVX512F_TARGET))) void combine_patterns_avx512f(const pattern_starts& starts,
                                                                               std::span<std::uint64_t> standing)
{
    combine_patterns_loop(starts, standing);
}
#endif

#if PREMIERS_AVX2_VARIANTS
__attribute__((target(PREMIERS_AVX2_TARGET))) void combine_patterns_avx2(const pattern_starts& starts,
                                                                         std::span<std::uint64_t> standing)
{
    combine_patterns_loop(starts, standing);
}
#endif
