#include "bench_primes.hpp"

#include "search/prime_finder.hpp"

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
    // The primes up to 65536 divide every composite number of 32 bits.
    const std::vector<std::uint32_t> divisors = first_primes(6542);
    std::vector<std::uint64_t> primes;
    for (std::uint64_t candidate = first; primes.size() < count; candidate += 2) {
        bool prime = true;
        for (std::size_t i = 0; prime && i < divisors.size() && std::uint64_t{divisors[i]} * divisors[i] <= candidate; ++i) {
            prime = candidate % divisors[i] != 0;
        }
        if (prime) {
            primes.push_back(candidate);
        }
    }
    return primes;
}
