#include "bench_primes.hpp"

#include "block_sieve.hpp"
#include "prime_search.hpp"

std::vector<std::uint32_t> first_primes(std::size_t count)
{
    std::vector<std::uint32_t> primes{2, 3};
    for (std::uint32_t candidate = 5; primes.size() < count; candidate += 2) {
        if (is_prime(candidate, primes).prime) {
            primes.push_back(candidate);
        }
    }
    primes.resize(count);
    return primes;
}

std::size_t divisors_in_use(const search_point& point)
{
    std::size_t count = 0;
    while (count * count < point.primes_below) {
        ++count;
    }
    return count;
}

std::vector<std::uint64_t> primes_from(std::uint64_t first, std::size_t count)
{
    // The divisors in use near four billion reach past the square root of 2^32, so they
    // classify every 32-bit candidate; they all lie below first for the points used here.
    block_sieve sieve;
    for (const std::uint32_t divisor : first_primes(divisors_in_use(near_four_billion))) {
        add_divisor(sieve, divisor, first);
    }
    constexpr std::size_t block = 1 << 16;
    std::vector<std::uint64_t> primes;
    for (std::uint64_t start = first; primes.size() < count; start += 2 * block) {
        sieve_block(sieve, start, block);
        for_each_standing(sieve, [&](std::size_t index) {
            if (primes.size() < count) {
                primes.push_back(start + 2 * index);
            }
        });
    }
    return primes;
}
