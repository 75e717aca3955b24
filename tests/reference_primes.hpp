#pragma once

// The primes worked out independently of the program, by a plain sieve of Eratosthenes: what the
// tests and the finder's fuzz target check the program against.

#include <cstddef>
#include <cstdint>
#include <vector>

// The primes up to limit.
inline std::vector<std::uint32_t> primes_up_to(std::uint32_t limit)
{
    std::vector<bool> composite(std::size_t{limit} + 1);
    std::vector<std::uint32_t> primes;
    // 64-bit steps, so that n * n and the last multiple do not wrap; indexes up to limit fit size_t.
    for (std::uint64_t n = 2; n <= limit; ++n) {
        if (composite[static_cast<std::size_t>(n)]) {
            continue;
        }
        primes.push_back(static_cast<std::uint32_t>(n));
        for (std::uint64_t multiple = n * n; multiple <= limit; multiple += n) {
            composite[static_cast<std::size_t>(multiple)] = true;
        }
    }
    return primes;
}
