#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Crossing off, over a block of consecutive odd candidates, the multiples of the divisors in use.
// A candidate left standing is divisible by none of them, which is exactly what trying each
// divisor in turn would find, only without one division per candidate and divisor.

struct divisor_crossing {
    std::uint32_t divisor;       // odd
    std::uint64_t next_multiple; // its first odd multiple not yet reached by a block
};

struct block_sieve {
    std::vector<divisor_crossing> crossings;
    std::uint64_t first_candidate = 0;  // odd; the block holds first_candidate + 2 * i
    std::size_t candidate_count = 0;
    std::vector<std::uint8_t> standing; // 1 while the candidate is divisible by no divisor
};

// Starts a block of count odd candidates from first (odd) with every divisor crossed off.
void sieve_block(block_sieve& sieve, std::uint64_t first, std::size_t count);

// Puts divisor to use from the candidate from (odd) on: crosses its multiples off the rest of
// the current block, if from lies inside it, and off every later block. Even divisors never
// divide an odd candidate and are left out.
void add_divisor(block_sieve& sieve, std::uint32_t divisor, std::uint64_t from);
