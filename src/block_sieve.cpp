#include "block_sieve.hpp"

#include <algorithm>

namespace {

constexpr std::uint32_t small_primes[] = {3, 5, 7, 11, 13, 17, 19};
constexpr unsigned all_small_primes = (1U << std::size(small_primes)) - 1;
// The pattern repeats every 3 * 5 * 7 * 11 * 13 * 17 * 19 odd numbers.
constexpr std::size_t small_prime_period = 4849845;

// The first odd multiple of divisor (odd) that is not below from.
std::uint64_t first_odd_multiple(std::uint32_t divisor, std::uint64_t from)
{
    const std::uint64_t multiple = (from + divisor - 1) / divisor * divisor;
    return multiple % 2 == 0 ? multiple + divisor : multiple;
}

// The bit of divisor in small_primes_in_use, or 0 when it is not one of the small primes.
unsigned small_prime_bit(std::uint32_t divisor)
{
    for (std::size_t i = 0; i < std::size(small_primes); ++i) {
        if (small_primes[i] == divisor) {
            return 1U << i;
        }
    }
    return 0;
}

// Crosses off the multiples of crossing's divisor that fall in the current block and counts its
// next one from the start of the next block.
void cross_off(block_sieve& sieve, divisor_crossing& crossing)
{
    const std::size_t count = sieve.candidate_count;
    std::uint64_t index = crossing.next_index;
    if (index < count) {
        std::uint64_t* const standing = sieve.standing.data();
        const std::size_t step = crossing.divisor;
        for (; index < count; index += step) {
            standing[index / 64] &= ~(std::uint64_t{1} << (index % 64));
        }
    }
    crossing.next_index = index - count;
}

// Crosses off every candidate of the current block from from (odd) on.
void clear_from(block_sieve& sieve, std::uint64_t from)
{
    const std::uint64_t start = std::max(from, sieve.first_candidate);
    for (std::uint64_t index = (start - sieve.first_candidate) / 2; index < sieve.candidate_count; ++index) {
        sieve.standing[index / 64] &= ~(std::uint64_t{1} << (index % 64));
    }
}

// Bit j tells whether the odd number 2j + 1 is divisible by none of the small primes, for j up
// to one period past the end of a block of count candidates.
std::vector<std::uint64_t> make_small_prime_pattern(std::size_t count)
{
    std::vector<std::uint64_t> pattern((small_prime_period + count) / 64 + 2, ~std::uint64_t{0});
    const std::size_t bits = pattern.size() * 64;
    for (const std::size_t p : small_primes) {
        // 2j + 1 is a multiple of p for j = (p - 1) / 2, then every p.
        for (std::size_t j = (p - 1) / 2; j < bits; j += p) {
            pattern[j / 64] &= ~(std::uint64_t{1} << (j % 64));
        }
    }
    return pattern;
}

void copy_small_prime_pattern(block_sieve& sieve)
{
    if (sieve.small_prime_pattern.empty()) {
        // From now on the pattern does their work: crossing them off as well would be wasted.
        std::erase_if(sieve.crossings, [](const divisor_crossing& c) { return small_prime_bit(c.divisor) != 0; });
    }
    if (sieve.small_prime_pattern.size() * 64 < small_prime_period + sieve.candidate_count + 64) {
        sieve.small_prime_pattern = make_small_prime_pattern(sieve.candidate_count);
    }
    const auto phase = static_cast<std::size_t>((sieve.first_candidate / 2) % small_prime_period);
    const std::uint64_t* const pattern = sieve.small_prime_pattern.data() + phase / 64;
    const unsigned shift = phase % 64;
    for (std::size_t word = 0; word < sieve.standing.size(); ++word) {
        sieve.standing[word] = shift == 0 ? pattern[word] : (pattern[word] >> shift) | (pattern[word + 1] << (64 - shift));
    }
}

} // namespace

void sieve_block(block_sieve& sieve, std::uint64_t first, std::size_t count)
{
    sieve.first_candidate = first;
    sieve.candidate_count = count;
    sieve.standing.resize((count + 63) / 64);
    if (sieve.one_in_use) {
        std::fill(sieve.standing.begin(), sieve.standing.end(), std::uint64_t{0});
        return;
    }
    if (sieve.small_primes_in_use == all_small_primes) {
        copy_small_prime_pattern(sieve);
    } else {
        std::fill(sieve.standing.begin(), sieve.standing.end(), ~std::uint64_t{0});
    }
    if (count % 64 != 0) {
        sieve.standing.back() &= (std::uint64_t{1} << (count % 64)) - 1;
    }
    for (divisor_crossing& crossing : sieve.crossings) {
        cross_off(sieve, crossing);
    }
}

void add_divisor(block_sieve& sieve, std::uint32_t divisor, std::uint64_t from)
{
    if (divisor % 2 == 0 || sieve.one_in_use || !sieve.divisors_in_use.insert(divisor).second) {
        return;
    }
    if (sieve.candidate_count == 0) {
        // No block yet: the first one starts at from.
        sieve.first_candidate = from;
    }
    if (divisor == 1) {
        sieve.one_in_use = true;
        sieve.crossings.clear();
        clear_from(sieve, from);
        return;
    }
    const std::uint64_t multiple = first_odd_multiple(divisor, std::max(from, sieve.first_candidate));
    divisor_crossing crossing{divisor, (multiple - sieve.first_candidate) / 2};
    cross_off(sieve, crossing);
    const unsigned small_bit = small_prime_bit(divisor);
    sieve.small_primes_in_use |= small_bit;
    // Once the pattern is in use, it already covers a small prime's later blocks.
    if (small_bit == 0 || sieve.small_prime_pattern.empty()) {
        sieve.crossings.push_back(crossing);
    }
}
