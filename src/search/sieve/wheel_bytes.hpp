#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Wheel bytes: the numbers with no factor 2, 3 or 5, 8 in every 30, a byte for each 30. Byte i
// stands for the numbers from 30 i, its bit b for 30 i + wheel_residues[b]. A divisor with no
// factor 2, 3 or 5 has there exactly its multiples whose multiplier has none either, and 30 more
// multipliers move it exactly divisor bytes on: its crossing off needs neither a step of its own
// for each multiple nor the place of each bit worked out again.
inline constexpr std::uint64_t numbers_per_wheel_byte = 30;
inline constexpr std::array<std::uint32_t, 8> wheel_residues = {1, 7, 11, 13, 17, 19, 23, 29};

// The bit of residue (no factor 2, 3 or 5, below 30) in its byte.
constexpr unsigned wheel_bit_of_residue(std::uint32_t residue)
{
    unsigned bit = 0;
    while (wheel_residues[bit] != residue) {
        ++bit;
    }
    return bit;
}

// Wheel bytes to cross off: length bytes at bytes, which stand for the wheel bytes from first_byte
// on; none at all by default.
struct wheel_byte_span {
    std::uint8_t* bytes = nullptr;
    std::uint64_t first_byte = 0;
    std::size_t length = 0;
};

// How many bytes past the one holding a block's last candidate take_wheel_bytes reads.
inline constexpr std::size_t wheel_bytes_read_past = 80;

// Clears in standing, the bits of a block of count candidates from first (odd), those of the
// candidates crossed off in bytes, the wheel bytes from the one holding first on. The candidates
// with a factor 3 or 5, which wheel bytes leave out, are left as they are.
void take_wheel_bytes(std::uint64_t* standing, std::size_t count, std::uint64_t first, const std::uint8_t* bytes);
