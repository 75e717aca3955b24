#pragma once

// Wheel bytes, the layout of the wheel (mod 30) sieve, as in primesieve: a byte for every 30
// numbers, a bit for each of the 8 of them with no factor 2, 3 or 5. Byte i holds the numbers from
// 30 i, its bit b the number 30 i + wheel_residues[b]. For a sieving prime with no factor 2, 3 or 5,
// the bytes hold exactly its multiples whose multiplier has none either. 30 more multipliers move a
// multiple exactly prime bytes on: its crossing off needs neither a step for each multiple nor the
// place of each bit worked out again.

#include "candidate_range.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr std::uint64_t numbers_per_wheel_byte = 30;
inline constexpr std::array<std::uint32_t, 8> wheel_residues = {1, 7, 11, 13, 17, 19, 23, 29};

// The wheel index of residue (no factor 2, 3 or 5, below 30): its bit in a byte.
constexpr unsigned wheel_index_of(std::uint32_t residue)
{
    unsigned index = 0;
    while (wheel_residues[index] != residue) {
        ++index;
    }
    return index;
}

// length wheel bytes at bytes, which hold the wheel bytes from first_byte on; none by default.
struct wheel_byte_span {
    std::uint8_t* bytes = nullptr;
    std::uint64_t first_byte = 0;
    std::size_t length = 0;
};

// How many bytes past the one of a block's last candidate and_wheel_bytes (wheel_bytes_loops.hpp)
// reads.
inline constexpr std::size_t wheel_bytes_read_past = 80;
