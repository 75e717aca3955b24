#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Realistic inputs for the micro-benchmarks, built with the program's own reference test.

// A point of a real search and the number of primes below it, which sets how many divisors
// the search has in use there.
struct search_point {
    std::uint64_t candidate;
    std::uint64_t primes_below;
};

inline constexpr search_point near_one_million{1'000'001, 78'498};
inline constexpr search_point near_one_hundred_million{100'000'001, 5'761'455};
inline constexpr search_point near_four_billion{4'000'000'001, 189'961'812};

// The first count primes, 2 first, found as the search finds them: is_prime against the list so far.
std::vector<std::uint32_t> first_primes(std::size_t count);

// How many entries of the list is_prime tries at that point: the smallest k with k * k at least
// the number of primes known.
std::size_t divisors_in_use(const search_point& point);

// The first count primes from first (odd) on.
std::vector<std::uint64_t> primes_from(std::uint64_t first, std::size_t count);

// Consecutive blocks of a real search from point on, as the finder leaves them: bits, one for
// each odd candidate from first, and the count of the bits set.
struct sieved_block {
    std::vector<std::uint64_t> standing;
    std::uint64_t first;
    std::size_t count;
};
std::vector<sieved_block> sieved_blocks(const search_point& point, std::size_t blocks);
