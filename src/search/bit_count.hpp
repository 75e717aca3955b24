#pragma once

#include "processor_features.hpp"

#include <cstddef>
#include <cstdint>
#include <span>

// The number of bits set in words, with the processor's own instruction for it where it has one:
// the finder counts every block's primes.
std::size_t count_bits(std::span<const std::uint64_t> words);

using bit_counter = std::size_t(std::span<const std::uint64_t> words);

// The variants of count_bits, best first, the portable one last.
std::span<const processor_variant<bit_counter>> bit_counters();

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

// The loop of every variant, inlined into each so that it is compiled for that variant's processor.
[[gnu::always_inline]] inline std::size_t count_bits_loop(std::span<const std::uint64_t> words)
{
    std::size_t bits = 0;
    for (const std::uint64_t word : words) {
        bits += count_word_bits(word);
    }
    return bits;
}

#if PREMIERS_X86_VARIANTS
std::size_t count_bits_popcnt(std::span<const std::uint64_t> words);
#endif
