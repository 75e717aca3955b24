#pragma once

#include "search/variants/candidate_bits.hpp"

#include <bit>
#include <cstdint>

// Crosses off the candidate at index of a block's bits.
inline void cross_off_index(std::uint64_t* standing, std::uint64_t index)
{
    // All ones but one bit: one rotation, where clearing a shifted one takes a shift and a not. The
    // count as a byte, which becomes the int of the standard and the unsigned of libc++ 14 alike.
    standing[word_of_index(index)] &= std::rotl(~std::uint64_t{1}, static_cast<std::uint8_t>(bit_of_index(index)));
}
