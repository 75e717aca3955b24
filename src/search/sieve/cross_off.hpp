#pragma once

#include "search/variants/candidate_bits.hpp"

#include <bit>
#include <cstddef>
#include <cstdint>

// Crosses off the candidate at index of a block's bits.
inline void cross_off_index(std::uint64_t* standing, std::uint64_t index)
{
    // All ones but one bit: one rotation, where clearing a shifted one takes a shift and a not. The
    // count as a byte, which becomes the int of the standard and the unsigned of libc++ 14 alike.
    standing[word_of_index(index)] &= std::rotl(~std::uint64_t{1}, static_cast<std::uint8_t>(bit_of_index(index)));
}

// The first odd multiple of divisor (odd) that is not below from.
inline std::uint64_t first_odd_multiple(std::uint32_t divisor, std::uint64_t from)
{
    const std::uint64_t multiple = (from + divisor - 1) / divisor * divisor;
    return multiple % 2 == 0 ? multiple + divisor : multiple;
}

// Crosses off the odd multiples of divisor among the first count candidates of a block's bits,
// from the one at index on, and returns the index of the next one.
inline std::uint64_t cross_off_multiples(std::uint64_t* standing, std::size_t count, std::uint64_t divisor,
                                         std::uint64_t index)
{
    for (; index < count; index += divisor) {
        cross_off_index(standing, index);
    }
    return index;
}
