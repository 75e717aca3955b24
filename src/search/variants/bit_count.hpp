#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// The number of bits set in words, with the processor's own instruction for it where it has one:
// the finder counts every block's primes.
std::size_t count_bits(std::span<const std::uint64_t> words);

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
