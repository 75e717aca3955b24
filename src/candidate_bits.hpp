#pragma once

#include <cstdint>

// The search's blocks hold their odd candidates as bits, bit i % 64 of word i / 64 for the
// candidate first + 2i: the 64 bits of a word stand for the 128 numbers from its first candidate.
inline constexpr std::uint64_t numbers_per_word = 128;

// The candidate that bit bit of word word stands for, in a block whose first candidate is first.
constexpr std::uint64_t candidate_of_bit(std::uint64_t first, std::uint64_t word, std::uint64_t bit)
{
    return first + numbers_per_word * word + 2 * bit;
}
