#pragma once

// The pre-sieve, as primesieve's PreSieve: the multiples of the primes from 3 to 107, which make
// most of the crossing off, come into each block from repeating patterns, not one by one. The
// primes come in groups, one pattern each, whose period is the product of its primes. A group's
// pattern is laid once all its primes are in use.

#include "candidate_range.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class pre_sieve {
public:
    // Notes that prime is in use, if it is one of the pattern primes.
    void note_prime(std::uint32_t prime);

    // Whether a pattern laid over every block crosses off the multiples of prime.
    bool covers(std::uint32_t prime) const;

    // Sets the bits of block from the patterns of the groups whose primes are all in use, or all
    // of them when there is none. Returns whether a group's pattern was laid for the first time:
    // crossing off its primes as well would be wasted work.
    bool lay_patterns(candidate_range block, std::span<std::uint64_t> bits);

private:
    // Bit k: the k-th of the pattern primes is in use.
    std::uint64_t primes_in_use_ = 0;
    // Bit k: the k-th of the pattern primes belongs to a group whose pattern is laid.
    std::uint64_t primes_laid_ = 0;
    // One pattern per group, bit j: 2j + 1 is divisible by none of its primes. Empty until the
    // first block that lays it.
    std::vector<std::vector<std::uint64_t>> patterns_;
};
