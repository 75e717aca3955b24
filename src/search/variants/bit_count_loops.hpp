#pragma once

// The bit counting that each variant of count_bits inlines, so that it is compiled for that
// variant's instructions.

#include "processor_features.hpp"

#include <cstddef>
#include <cstdint>
#include <span>

// The bits set in a word. Written out rather than as the built-in, which without the popcnt
// instruction becomes a call into the compiler's library: the compiler turns these steps into
// the instruction wherever the code is compiled for it, and keeps them inline elsewhere.
[[gnu::always_inline]] inline unsigned count_word_bits(std::uint64_t word)
{
    word -= (word >> 1) & 0x5555555555555555ULL;
    word = (word & 0x3333333333333333ULL) + ((word >> 2) & 0x3333333333333333ULL);
    word = (word + (word >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return static_cast<unsigned>((word * 0x0101010101010101ULL) >> 56);
}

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
