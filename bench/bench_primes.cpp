/*
 * Builds benchmark inputs by two routes: trial division yields plain lists of primes, and a block
 * sieve yields bit blocks with their counts. The sieve takes its divisors from the first route, as
 * many as the search point calls for.
 */
#include "bench_primes.hpp"

#include "search/sieve/block_sieve.hpp"
#include "search/prime_finder.hpp"

#include <bit>

std::vector<std::uint32_t> first_primes(std::size_t count)
{
    std::vector<std::uint32_t> primes{2, 3};
    prime_list known{2, 3};
    for (std::uint32_t candidate = 5; primes.size() < count; candidate += 2) {
        if (is_prime(candidate, known).prime) {
            primes.push_back(candidate);
            known.append(candidate);
        }
    }
    // Matters only for a count of 0 or 1, as the loop stops exactly at larger ones.
    primes.resize(count);
    return primes;
}

std::size_t divisors_in_use(const search_point& point)
{
    std::size_t count = 0;
    // Rounds the square root up in integers: 78498 gives 281, since 280 * 280 is 78400, still
    // below it.
    while (count * count < point.primes_below) {
        ++count;
    }
    return count;
}

std::vector<std::uint64_t> primes_from(std::uint64_t first, std::size_t count)
{
    // The primes up to 65536 divide every composite number of 32 bits.
    const std::vector<std::uint32_t> divisors = first_primes(6542);
    std::vector<std::uint64_t> primes;
    // An odd first is required: from an even one, 2 divides every candidate from 4 on.
    for (std::uint64_t candidate = first; primes.size() < count; candidate += 2) {
        bool prime = true;
        for (std::size_t i = 0; prime && i < divisors.size() && std::uint64_t{divisors[i]} * divisors[i] <= candidate;
             ++i) {
            prime = candidate % divisors[i] != 0;
        }
        if (prime) {
            primes.push_back(candidate);
        }
    }
    return primes;
}

std::vector<sieved_block> sieved_blocks(const search_point& point, std::size_t blocks)
{
    block_sieve sieve;
    for (const std::uint32_t divisor : first_primes(divisors_in_use(point))) {
        sieve.add_sieving_prime(divisor, point.candidate);
    }
    std::vector<sieved_block> sieved;
    for (std::uint64_t first = point.candidate; sieved.size() < blocks; first += 2 * batch_candidates) {
        sieve.sieve_block(first, batch_candidates);
        std::size_t count = 0;
        for (const std::uint64_t word : sieve.bits()) {
            count += static_cast<std::size_t>(std::popcount(word));
        }
        // The bits are copied because the next pass reuses the sieve.
        sieved.push_back({{sieve.bits().begin(), sieve.bits().end()}, first, count});
    }
    return sieved;
}
