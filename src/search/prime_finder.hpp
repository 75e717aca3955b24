#pragma once

#include "found_batch.hpp"
#include "prime_list.hpp"
#include "search/sieve/block_sieve.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

// The finder: classifies the odd candidates block by block with the sieve, keeping the divisors
// in use those that trying each candidate against the list as it grows would use, which is_prime
// below defines. It never touches the list itself: it works from a copy of the list's first
// entries.

struct primality {
    bool prime;
    // Size of the list when the candidate was tested, before any append.
    std::uint32_t known_count;
};

// The reference test, one candidate at a time: a candidate is prime when none of the first k
// entries of the list divides it, k being the smallest whole number whose square is at least the
// list size. From the list 2, 3 this classifies every odd candidate up to 4294967295 correctly.
// The finder's results are, by construction and by test, those of is_prime on each candidate
// in turn, each prime appended to the list before the next candidate. The program never calls it:
// it is the reference the tests, the fuzzer and the benchmarks hold the finder to, kept here as it
// shares with the finder the rule of how many divisors a list size calls for.
primality is_prime(std::uint32_t candidate, const prime_list& primes);

class prime_finder {
public:
    // A finder for the odd candidates from candidate to last, against the list as it stands.
    prime_finder(const prime_list& primes, std::uint64_t candidate, std::uint64_t last);

    // Whether every candidate up to last is classified.
    bool done() const { return candidate_ > last_; }

    // Classifies the next block and returns its primes as bits, counted chunk by chunk, in the
    // space of batch (a recorded batch or an empty one). Their lines are left to write.
    found_batch find_next_batch(found_batch batch);

private:
    // The first entries of the list, the only ones the divisors are taken from, extended with the
    // primes found until they hold all the entries the search can need.
    struct divisor_supply {
        std::vector<std::uint32_t> source;
        std::uint64_t in_use = 0; // entries of source crossed off by the sieve
    };

    void grow_divisors(std::uint64_t prime);
    // Takes in primes found together, unless the list reaches next_growth_ among them.
    bool take_in_whole(std::size_t primes)
    {
        if (known_count_ + primes >= next_growth_) {
            return false;
        }
        known_count_ += primes;
        return true;
    }
    std::size_t take_in_chunk(std::uint64_t first, std::size_t begin, std::size_t end);
    std::size_t take_in_one_by_one(std::uint64_t first, std::size_t word);

    block_sieve sieve_;
    divisor_supply divisors_;
    std::uint64_t known_count_ = 0; // entries in the list once the primes found so far are appended
    std::uint64_t candidate_ = 0;   // the next candidate to classify
    std::uint64_t last_ = 0;        // the last candidate to classify, 4294967295 at most
    std::uint64_t next_growth_ = 0; // the list size from which the divisors need looking after again
};
