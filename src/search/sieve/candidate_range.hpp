#pragma once

// What every part of the sieve shares: a range of odd candidates, the first multiple of a sieving
// prime in it, and the one loop that crosses off multiples in a block's bits, one bit for each odd
// candidate (search/variants/candidate_bits.hpp).

#include "search/variants/candidate_bits.hpp"

#include <bit>
#include <cstddef>
#include <cstdint>

// The count odd candidates first, first + 2, ... (first odd).
struct candidate_range {
    std::uint64_t first = 0;
    std::size_t count = 0;

    // Where the next range starts.
    std::uint64_t end() const { return first + 2 * std::uint64_t{count}; }
    // The last candidate, of a range that is not empty.
    std::uint64_t last() const { return end() - 2; }
};

// The first odd multiple of prime (odd) not below from.
inline std::uint64_t first_odd_multiple(std::uint64_t prime, std::uint64_t from)
{
    const std::uint64_t multiple = (from + prime - 1) / prime * prime;
    return multiple % 2 == 0 ? multiple + prime : multiple;
}

// Crosses off the candidate at index of a block's bits.
inline void cross_off_index(std::uint64_t* bits, std::uint64_t index)
{
    // All ones but one bit is one rotation, where a shifted one needs a shift and a not. The count
    // is a byte, which becomes the int of the standard and the unsigned of libc++ 14 alike.
    bits[word_of_index(index)] &= std::rotl(~std::uint64_t{1}, static_cast<std::uint8_t>(bit_of_index(index)));
}

// A sieving prime (odd) with the next odd multiple it crosses off, kept from block to block.
struct kept_multiple {
    std::uint32_t prime;
    std::uint64_t next;
};

// Crosses off the odd multiples of kept.prime in block, from kept.next on (not below the block's
// first candidate), and keeps the first one past the block. Odd multiples lie 2 * prime apart:
// prime candidates.
inline void cross_off_multiples(std::uint64_t* bits, candidate_range block, kept_multiple& kept)
{
    std::uint64_t index = index_of_candidate(block.first, kept.next);
    for (; index < block.count; index += kept.prime) {
        cross_off_index(bits, index);
    }
    kept.next = block.first + 2 * index;
}
