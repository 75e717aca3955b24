#pragma once

// The pre-sieve's combining of the patterns laid over a block. Each variant of combine_patterns
// inlines the loop, so that it is compiled for that variant's registers.

#include "search/variants/processor_features.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

inline constexpr std::size_t pattern_group_count = 8;

// Where a block's bits start in each pattern laid: the word and the bit.
struct pattern_start {
    const std::uint64_t* from;
    unsigned shift;
};

using pattern_starts = std::array<pattern_start, pattern_group_count>;

// Sets each word of bits to the combination of every pattern's bits from its start, in one
// pass over the block; wide vector registers, where the processor has them, handle four or eight
// words at a time.
[[gnu::always_inline]] inline void combine_patterns_loop(const pattern_starts& starts, std::span<std::uint64_t> bits)
{
    // Copied, so that the compiler knows the writes to bits leave them alone.
    std::array<const std::uint64_t*, pattern_group_count> from{};
    std::array<unsigned, pattern_group_count> shift{};
    for (std::size_t g = 0; g < pattern_group_count; ++g) {
        from[g] = starts[g].from;
        shift[g] = starts[g].shift;
    }
    std::uint64_t* const words_of_bits = bits.data();
    const std::size_t words = bits.size();
    for (std::size_t word = 0; word < words; ++word) {
        std::uint64_t combined = ~std::uint64_t{0};
        for (std::size_t g = 0; g < pattern_group_count; ++g) {
            // The next word's low bits in two shifts, as a shift by 64 is not defined.
            combined &= (from[g][word] >> shift[g]) | ((from[g][word + 1] << 1) << (63 - shift[g]));
        }
        words_of_bits[word] = combined;
    }
}

using pattern_combiner = void(const pattern_starts& starts, std::span<std::uint64_t> bits);

#if PREMIERS_AVX512F_VARIANTS
pattern_combiner combine_patterns_avx512f;
#endif
#if PREMIERS_AVX2_VARIANTS
pattern_combiner combine_patterns_avx2;
#endif

inline constexpr processor_variant<pattern_combiner> combine_patterns_variants[] = {
#if PREMIERS_AVX512F_VARIANTS
    {"avx512f", instruction_set::avx512f, combine_patterns_avx512f},
#endif
#if PREMIERS_AVX2_VARIANTS
    {"avx2", instruction_set::avx2, combine_patterns_avx2},
#endif
    {"portable", instruction_set::portable, combine_patterns_loop},
};
