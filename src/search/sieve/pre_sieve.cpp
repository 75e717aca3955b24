// The pre-sieve's patterns (pre_sieve.hpp), made at the first block that lays them, and combined
// into a block through the best variant (pre_sieve_loops.hpp).

#include "pre_sieve.hpp"

#include "pre_sieve_loops.hpp"

#include "platform/memory_pages.hpp"

#include <algorithm>
#include <array>
#include <iterator>

namespace {

// The primes whose multiples come from repeating patterns. A group's period is the product of its
// primes; the first group's pattern is copied into each block, the others are combined with it.
// Measured: past eight groups, combining one more costs about what crossing its primes off does.
// The first group stops at 17: with 19 its pattern would need 600 kilobytes, which a short run
// pays for in pages touched for the first time, and no block is classified faster for it.
constexpr std::uint32_t pattern_primes[] = {3,  5,  7,  11, 13, 17, 19, 23, 29, 31, 37,  41,  43, 47,
                                            53, 59, 61, 67, 71, 73, 79, 83, 89, 97, 101, 103, 107};

struct prime_group {
    std::size_t begin; // places in pattern_primes
    std::size_t end;
};

constexpr prime_group pattern_groups[] = {{0, 6}, {6, 9}, {9, 12}, {12, 15}, {15, 18}, {18, 21}, {21, 24}, {24, 27}};

constexpr std::uint64_t group_bits(const prime_group& group)
{
    return ((std::uint64_t{1} << group.end) - 1) & ~((std::uint64_t{1} << group.begin) - 1);
}

constexpr std::size_t group_period(const prime_group& group)
{
    std::size_t period = 1;
    for (std::size_t k = group.begin; k < group.end; ++k) {
        period *= pattern_primes[k];
    }
    return period;
}

// The bit of prime among the pattern primes, or 0 when it is not one of them.
std::uint64_t pattern_prime_bit(std::uint32_t prime)
{
    const auto* const place = std::find(std::begin(pattern_primes), std::end(pattern_primes), prime);
    return place == std::end(pattern_primes) ? 0 : std::uint64_t{1} << (place - std::begin(pattern_primes));
}

// Bit j tells whether the odd number 2j + 1 is divisible by none of the group's primes, for j
// up to one period past the end of a block of count candidates.
std::vector<std::uint64_t> make_pattern(const prime_group& group, std::size_t count)
{
    const std::size_t words = (group_period(group) + count) / 64 + 2;
    // Every word is written at once: the pages are mapped in one request.
    std::vector<std::uint64_t> pattern;
    pattern.reserve(words);
    map_pages_ahead(pattern.data(), words * sizeof(std::uint64_t));
    pattern.assign(words, ~std::uint64_t{0});
    for (std::size_t k = group.begin; k < group.end; ++k) {
        const std::size_t p = pattern_primes[k];
        // 2j + 1 is a multiple of p for j = (p - 1) / 2, then every p; p words hold 64 such
        // periods, so one prime's words repeat every p words. The last group's pattern spans
        // over a million bits: built word by word, it costs the start of a run little.
        std::vector<std::uint64_t> repeating_words(p, ~std::uint64_t{0});
        for (std::size_t j = (p - 1) / 2; j < 64 * p; j += p) {
            repeating_words[j / 64] &= ~(std::uint64_t{1} << (j % 64));
        }
        for (std::size_t word = 0, place = 0; word < pattern.size(); ++word) {
            pattern[word] &= repeating_words[place];
            place = place + 1 == p ? 0 : place + 1;
        }
    }
    return pattern;
}

static_assert(std::size(pattern_groups) == pattern_group_count);

} // namespace

void pre_sieve::note_prime(std::uint32_t prime)
{
    primes_in_use_ |= pattern_prime_bit(prime);
}

bool pre_sieve::covers(std::uint32_t prime) const
{
    return (pattern_prime_bit(prime) & primes_laid_) != 0;
}

bool pre_sieve::lay_patterns(candidate_range block, std::span<std::uint64_t> bits)
{
    patterns_.resize(pattern_group_count);
    pattern_starts starts{};
    std::size_t laid = 0;
    bool newly_laid = false;
    for (std::size_t g = 0; g < pattern_group_count; ++g) {
        const prime_group& group = pattern_groups[g];
        const std::uint64_t group_primes = group_bits(group);
        if ((primes_in_use_ & group_primes) != group_primes) {
            continue;
        }
        newly_laid = newly_laid || (primes_laid_ & group_primes) == 0;
        primes_laid_ |= group_primes;
        std::vector<std::uint64_t>& pattern = patterns_[g];
        const std::size_t period = group_period(group);
        if (pattern.size() * 64 < period + block.count + 64) {
            pattern = make_pattern(group, block.count);
        }
        const auto phase = static_cast<std::size_t>((block.first / 2) % period);
        starts[laid++] = {pattern.data() + phase / 64, static_cast<unsigned>(phase % 64)};
    }
    if (laid == 0) {
        std::fill(bits.begin(), bits.end(), ~std::uint64_t{0});
        return false;
    }
    // The groups not laid repeat the first start: combining a pattern with itself changes nothing.
    std::fill(starts.begin() + static_cast<std::ptrdiff_t>(laid), starts.end(), starts[0]);
    call_best_variant<combine_patterns_variants>(starts, bits);
    return newly_laid;
}
