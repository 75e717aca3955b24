#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// Divisors put to use once 3 and 5 were: their odd multiples divisible by 3 or 5 are crossed off
// already, so each steps through the others only, 8 of every 15, which saves nearly half the work.
class wheel_crossings {
public:
    // Whether divisor (odd) is one this way suits, once 3 and 5 are in use: not 3 and 5
    // themselves, nor a divisor whose next place, below 3 times the divisor, would not fit 32 bits
    // (only a hand-edited list holds one; it crosses off a block once at most).
    static bool suits(std::uint32_t divisor) { return divisor >= 7 && divisor < (std::uint32_t{1} << 30); }

    // Puts divisor (odd, suited) to use from its first multiple not below from (odd) whose
    // multiplier has no factor 2, 3 or 5, with places counted from block_start, the first
    // candidate of the current block or of the next one: crosses its multiples off the first count
    // candidates, the rest of the current block (0 when it starts with the next block).
    void start(std::uint64_t* standing, std::size_t count, std::uint32_t divisor, std::uint64_t from,
               std::uint64_t block_start);

    // Crosses off the multiples of every divisor in the next block, of count candidates.
    void cross_off(std::uint64_t* standing, std::size_t count);

    // Stops every divisor that gives_up holds true for.
    void stop_if(const auto& gives_up)
    {
        std::erase_if(crossings_, [&](const divisor_crossing& crossing) { return gives_up(crossing.divisor); });
    }

    void stop_all() { crossings_ = {}; }

private:
    struct divisor_crossing {
        std::uint32_t divisor; // odd, at least 7
        // Place of its next multiple, counted in candidates from the start of the next block;
        // below 3 times the divisor, the longest step.
        std::uint32_t next_index;
        // Where the multiplier of that multiple stands among the numbers below 30 that have no factor
        // 2, 3 or 5: 1, 7, 11, 13, 17, 19, 23, 29 (0 to 7).
        std::uint8_t wheel_place;
    };

    std::vector<divisor_crossing> crossings_;
};
