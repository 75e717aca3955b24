#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// The multiples of the smallest primes, which account for most of the crossing off, copied into
// each block from repeating patterns instead of being crossed off one by one. The primes come in
// groups, one pattern each; a group's pattern is laid once all its primes are in use.

class sieve_patterns {
public:
    // Notes that divisor is in use, if it is one of the pattern primes.
    void note_pattern_prime(std::uint32_t divisor);

    // Whether the multiples of divisor come from a pattern laid over every block.
    bool laid_by_pattern(std::uint32_t divisor) const;

    // Starts standing, the bits of count odd candidates from first (odd) on, from the patterns of
    // the groups whose primes are all in use, or with every candidate standing. Returns whether a
    // group's pattern was laid for the first time: its primes' own crossings are then wasted work.
    bool lay_patterns(std::uint64_t first, std::size_t count, std::span<std::uint64_t> standing);

private:
    // Bit k: the k-th of the pattern primes is in use.
    std::uint64_t primes_in_use_ = 0;
    // Bit k: the k-th of the pattern primes belongs to a group whose pattern is laid.
    std::uint64_t primes_laid_ = 0;
    // One pattern per group, bit j: 2j + 1 is divisible by none of its primes. Empty until the
    // first block that uses it.
    std::vector<std::vector<std::uint64_t>> patterns_;
};
