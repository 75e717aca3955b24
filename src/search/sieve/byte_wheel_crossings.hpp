#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// Divisors with no factor 2, 3 or 5 that cross off a block hundreds of times or more, once 3 and
// 5 are in use: each block is crossed off in wheel bytes, in the processor's fastest cache, then
// taken into the block's bits. Each turn of 8 multiples of a divisor falls on the same bits of
// bytes at the same distances, so a crossing off is one instruction.
class byte_wheel_crossings {
public:
    // Whether divisor is one this way suits, once 3 and 5 are in use: from 7, with no factor 2, 3
    // or 5.
    static bool suits(std::uint32_t divisor)
    {
        return divisor >= 7 && divisor % 2 != 0 && divisor % 3 != 0 && divisor % 5 != 0;
    }

    // Puts divisor (suited) to use from its first multiple not below from whose multiplier has no
    // factor 2, 3 or 5. from lies in a block not yet crossed off.
    void start(std::uint32_t divisor, std::uint64_t from);

    // Crosses off the multiples of every divisor in the block of count candidates from first
    // (odd), which starts where the block before ended.
    void cross_off(std::uint64_t* standing, std::uint64_t first, std::size_t count);

    // Stops every divisor that gives_up holds true for.
    void stop_if(const auto& gives_up)
    {
        for (std::vector<divisor_crossing>& crossings : by_residue_) {
            std::erase_if(crossings, [&](const divisor_crossing& crossing) { return gives_up(crossing.divisor); });
        }
    }

    void stop_all() { by_residue_ = {}; }

private:
    struct divisor_crossing {
        std::uint32_t divisor;
        // Where its next multiple's multiplier stands among the residues: 0 but in the first turn
        // of a divisor put to use.
        std::uint8_t wheel_place;
        // The byte of the divisor times the multiple of 30 below that multiplier: where the turn
        // of that multiple starts.
        std::uint64_t turn_byte;
    };

    // The divisors by the place of their residue modulo 30, which fixes where in its turn each
    // multiple falls: one loop for each.
    std::array<std::vector<divisor_crossing>, 8> by_residue_;
    std::uint32_t largest_divisor_ = 0;
    // The block's wheel bytes, from the byte holding its first candidate on, then the room the
    // turns that start in the block reach into: the next block starts with it.
    std::vector<std::uint8_t> bytes_;
    std::uint64_t next_byte_ = 0; // where the next block's bytes start, room kept
};
