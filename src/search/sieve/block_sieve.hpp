#pragma once

#include "sieve_patterns.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <unordered_set>
#include <vector>

// Crossing off, over a block of consecutive odd candidates, the multiples of the divisors in use.
// A candidate left standing is divisible by none of them, which is exactly what trying each
// divisor in turn would find, only without one division per candidate and divisor.

class block_sieve {
public:
    // Starts a block of count odd candidates from first (odd) with every divisor crossed off. Each
    // block must start where the one before ended.
    void sieve_block(std::uint64_t first, std::size_t count);

    // Puts divisor to use from the candidate from (odd) on: crosses its multiples off the rest of
    // the current block, if from lies inside it, and off every later block. Even divisors never
    // divide an odd candidate and are left out, and so are divisors already in use. Before the
    // first block, from is where it starts.
    void add_divisor(std::uint32_t divisor, std::uint64_t from);

    // The current block: bit i is set while its candidate i is divisible by no divisor; the bits
    // after the block are clear.
    std::span<const std::uint64_t> standing() const { return standing_; }

    // Gives the current block's bits away, and takes space for the next block's in their place.
    std::vector<std::uint64_t> exchange_standing(std::vector<std::uint64_t> space)
    {
        standing_.swap(space);
        return space;
    }

private:
    struct divisor_crossing {
        std::uint32_t divisor; // odd
        // Place of its next odd multiple, counted in candidates from the start of the next block.
        // Below the divisor itself, so 32 bits hold it and the whole list stays small in the caches.
        std::uint32_t next_index;
        // How many multiples a block of plain_crossings::counted_for candidates holds at least:
        // the block holds that many or one more, so those are crossed off without a test each.
        std::uint32_t sure_crossings;
    };

    // A divisor put to use once 3 and 5 were: its odd multiples divisible by 3 or 5 are crossed off
    // already, so it steps through the others only, 8 of every 15, which saves nearly half the work.
    struct wheel_crossing {
        std::uint32_t divisor; // odd, at least 7
        // As for divisor_crossing; below 3 times the divisor, the longest step.
        std::uint32_t next_index;
        // Where the multiplier of that multiple stands among the numbers below 30 that have no factor
        // 2, 3 or 5: 1, 7, 11, 13, 17, 19, 23, 29 (0 to 7).
        std::uint8_t wheel_place;
    };

    // The divisors that cross off each of their multiples, each block.
    struct plain_crossings {
        std::vector<divisor_crossing> list;
        std::size_t counted_for = 0; // the block size the crossings' sure_crossings are for
    };

    // While the divisors were put to use in the order 2, 3, 5, 7, 11...: each is the prime after the
    // one before. A composite below the square of the next prime then has a factor in use, so a
    // block needs no divisor above the square root of its last candidate.
    struct first_primes_path {
        bool in_order = true;
        std::vector<std::uint32_t> primes; // the divisors in use while in_order
        // Divisors in use above the square root of the last candidate of the block, in increasing
        // order; only while in_order. They start crossing off in the first block that needs them.
        std::vector<std::uint32_t> waiting;
    };

    std::uint64_t last_candidate() const;
    std::uint64_t next_block_start() const;
    void cross_off_candidate(std::uint64_t candidate);
    void push_crossing(std::uint32_t divisor, std::uint32_t next_index);
    bool wheel_suits(std::uint32_t divisor) const;
    void start_crossing(std::uint32_t divisor, std::uint64_t from, std::uint64_t block_start, bool cross_current);
    void clear_from(std::uint64_t from);
    void leave_first_primes_path();
    void take_up_waiting_divisors();
    void leave_patterned_divisors();
    void cross_off_divisors();

    plain_crossings plain_;
    std::vector<wheel_crossing> wheel_;
    sieve_patterns patterns_;
    first_primes_path first_primes_;
    // Every divisor put to use: a repeat in the list crosses off nothing new.
    std::unordered_set<std::uint32_t> divisors_in_use_;
    // 1 divides every candidate: from then on no block needs any crossing off.
    bool one_in_use_ = false;
    std::uint64_t first_candidate_ = 0; // odd; the block holds first_candidate_ + 2 * i
    std::size_t candidate_count_ = 0;
    // One bit per candidate keeps a whole block in the processor's fastest cache.
    std::vector<std::uint64_t> standing_;
};
