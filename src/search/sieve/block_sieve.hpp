#pragma once

#include "byte_wheel_crossings.hpp"
#include "first_primes_path.hpp"
#include "segment_crossings.hpp"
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
    std::uint64_t last_candidate() const;
    void cross_off_candidate(std::uint64_t candidate);
    void start_crossing(std::uint32_t divisor, std::uint64_t from, bool cross_current);
    void clear_from(std::uint64_t from);
    void leave_first_primes_path();
    void take_up_waiting_divisors();
    void leave_patterned_divisors();

    // A divisor no pattern lays crosses off in the segment, by its wheel bytes once 3 and 5 are in
    // use and by its bits otherwise: the small ones in wheel bytes a block at a time, as the block
    // takes its bits, the others a segment at a time.
    byte_wheel_crossings block_wheel_;
    segment_crossings segment_;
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
