#pragma once

#include <cstddef>
#include <cstdint>

// The search's blocks hold their odd candidates as bits, bit i % 64 of word i / 64 for the
// candidate first + 2i: the 64 bits of a word stand for the 128 numbers from its first candidate.
inline constexpr std::uint64_t candidates_per_word = 64;
inline constexpr std::uint64_t numbers_per_word = 2 * candidates_per_word;

// The word that holds candidate index's bit, and the place of the bit in it.
constexpr std::uint64_t word_of_index(std::uint64_t index)
{
    return index / candidates_per_word;
}

constexpr unsigned bit_of_index(std::uint64_t index)
{
    return static_cast<unsigned>(index % candidates_per_word);
}

// The words of a block of count candidates; the bits after its last candidate are left clear.
constexpr std::size_t words_for_candidates(std::size_t count)
{
    // Fewer words than candidates: the quotient fits a size even where a size has 32 bits.
    return static_cast<std::size_t>((count + candidates_per_word - 1) / candidates_per_word);
}

// The index of candidate (odd) in a block whose first candidate is first.
constexpr std::uint64_t index_of_candidate(std::uint64_t first, std::uint64_t candidate)
{
    return (candidate - first) / 2;
}

// The candidate that bit bit of word word stands for, in a block whose first candidate is first.
constexpr std::uint64_t candidate_of_bit(std::uint64_t first, std::uint64_t word, std::uint64_t bit)
{
    return first + numbers_per_word * word + 2 * bit;
}
