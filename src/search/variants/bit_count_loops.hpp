#pragma once

// The bit counting that each variant of count_bits inlines, so that it is compiled for that
// variant's instructions.

#include "bit_count.hpp"
#include "processor_features.hpp"

#include <cstddef>
#include <cstdint>
#include <span>

[[gnu::always_inline]] inline std::size_t count_bits_loop(std::span<const std::uint64_t> words)
{
    std::size_t bits = 0;
    for (const std::uint64_t word : words) {
        bits += count_word_bits(word);
    }
    return bits;
}

using bit_counter = std::size_t(std::span<const std::uint64_t> words);

#if PREMIERS_POPCNT_VARIANTS
bit_counter count_bits_popcnt;
#endif

inline constexpr processor_variant<bit_counter> count_bits_variants[] = {
#if PREMIERS_POPCNT_VARIANTS
    {"popcnt", instruction_set::popcnt, count_bits_popcnt},
#endif
    {"portable", instruction_set::portable, count_bits_loop},
};
