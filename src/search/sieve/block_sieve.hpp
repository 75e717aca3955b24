#pragma once

// The sieve of Eratosthenes over the search's blocks: each block of odd candidates has the
// multiples of the sieving primes in use crossed off. A candidate left is divisible by none of
// them, which is exactly what trying each of them one after the other finds, without one division per
// candidate and sieving prime. As primesieve's Erat, this coordinator hands each sieving prime to
// the method that suits it, and keeps only the rules of the list (a hand-edited list may hold any
// numbers, in any order).

#include "candidate_range.hpp"
#include "first_primes_path.hpp"
#include "pre_sieve.hpp"
#include "wheel_sieve.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <unordered_set>
#include <vector>

class block_sieve {
public:
    // Sieves the block of count odd candidates from first (odd), with every sieving prime in use.
    // Each block starts where the one before ended.
    void sieve_block(std::uint64_t first, std::size_t count);

    // Adds a sieving prime of the list, which crosses off its multiples from the candidate from
    // (odd) on: in the rest of the current block, if from lies in it, and in every later block.
    // Before the first block, from is where that block starts.
    void add_sieving_prime(std::uint32_t prime, std::uint64_t from);

    // The current block's bits: bit i is set while candidate i is divisible by no sieving prime.
    // The bits after the block are clear.
    std::span<const std::uint64_t> bits() const { return bits_; }

    // Gives the current block's bits away, and gets space for the next block's in their place.
    std::vector<std::uint64_t> exchange_bits(std::vector<std::uint64_t> space)
    {
        bits_.swap(space);
        return space;
    }

private:
    void sieve_from(std::uint32_t prime, std::uint64_t from);
    void leave_first_primes_path();
    void start_needed_primes();
    void stop_pre_sieved_primes();

    pre_sieve pre_sieve_;
    first_primes_path first_primes_;
    wheel_sieve wheel_;
    // The general path: the sieving primes no wheel suits, crossing off the block's bits directly.
    std::vector<kept_multiple> general_;
    // Every sieving prime added: a repeat in the list crosses off nothing new.
    std::unordered_set<std::uint32_t> in_use_;
    bool three_and_five_in_use_ = false;
    // 1 divides every candidate: from then on no block needs crossing off.
    bool one_in_use_ = false;
    candidate_range block_;
    // One bit for each candidate keeps a whole block in the processor's fastest cache.
    std::vector<std::uint64_t> bits_;
};
