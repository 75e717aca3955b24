#include "prime_finder.hpp"

#include "bit_count.hpp"
#include "platform/memory_pages.hpp"

#include <algorithm>
#include <bit>
#include <span>

namespace {

// The divisors never go past the entries the list keeps: their count squared exceeds any list size.
constexpr std::size_t most_divisors = prime_list::kept_entries;

// The divisors trying a candidate against a list of known_count entries uses: the first k
// entries, k the smallest whole number whose square is at least known_count.
bool needs_more_divisors(std::uint64_t divisors_in_use, std::uint64_t known_count)
{
    return divisors_in_use * divisors_in_use < known_count;
}

// Every prime found goes into the supply until it holds all the entries it can need; after that,
// only a list size whose square root passes the divisors in use calls for another divisor.
std::uint64_t next_growth(const divisor_supply& divisors, std::uint64_t known_count)
{
    return divisors.source.size() < most_divisors ? known_count + 1 : divisors.in_use * divisors.in_use + 1;
}

// After prime is found, the list holds known_count entries: keeps the divisors up to date from
// the candidate after it on.
void grow_divisors(prime_finder& finder, std::uint64_t prime)
{
    divisor_supply& divisors = finder.divisors;
    if (divisors.source.size() < std::min<std::uint64_t>(finder.known_count, most_divisors)) {
        divisors.source.push_back(static_cast<std::uint32_t>(prime));
    }
    while (needs_more_divisors(divisors.in_use, finder.known_count)) {
        add_divisor(finder.sieve, divisors.source[static_cast<std::size_t>(divisors.in_use++)], prime + 2);
    }
    finder.next_growth = next_growth(divisors, finder.known_count);
}

} // namespace

primality is_prime(std::uint32_t candidate, const prime_list& primes)
{
    const auto known_count = static_cast<std::uint32_t>(primes.size());
    const std::span<const std::uint32_t> divisors = primes.first_entries();
    for (std::uint64_t tried = 0; needs_more_divisors(tried, known_count); ++tried) {
        if (candidate % divisors[static_cast<std::size_t>(tried)] == 0) {
            return {false, known_count};
        }
    }
    return {true, known_count};
}

prime_finder start_finder(const prime_list& primes, std::uint64_t candidate, std::uint64_t last)
{
    prime_finder finder;
    // Room for all the divisors the supply can grow to, made once: growing by steps would copy the
    // entries to new pages each time.
    finder.divisors.source.reserve(most_divisors);
    map_pages_ahead(finder.divisors.source.data(), most_divisors * sizeof(std::uint32_t));
    finder.divisors.source.assign(primes.first_entries().begin(), primes.first_entries().end());
    finder.known_count = primes.size();
    finder.candidate = candidate;
    finder.last = last;
    while (needs_more_divisors(finder.divisors.in_use, finder.known_count)) {
        add_divisor(finder.sieve, finder.divisors.source[static_cast<std::size_t>(finder.divisors.in_use++)],
                    candidate);
    }
    finder.next_growth = next_growth(finder.divisors, finder.known_count);
    return finder;
}

bool finder_done(const prime_finder& finder)
{
    return finder.candidate > finder.last;
}

found_batch find_next_batch(prime_finder& finder, found_batch batch)
{
    const std::uint64_t first = finder.candidate;
    const auto count =
        static_cast<std::size_t>(std::min<std::uint64_t>(batch_candidates, (finder.last - first) / 2 + 1));
    sieve_block(finder.sieve, first, count);
    // Only the count of primes matters here, but for the divisors' upkeep, which needs the place
    // of the prime that makes the list reach next_growth: the numbers are written out later.
    const std::uint64_t* const standing = finder.sieve.standing.data();
    const std::size_t words = finder.sieve.standing.size();
    batch.chunk_primes.resize((words + chunk_words - 1) / chunk_words);
    std::size_t found = 0;
    // Takes in primes found together, unless the list reaches next_growth among them.
    const auto counted_whole = [&](std::size_t primes) {
        if (finder.known_count + primes >= finder.next_growth) {
            return false;
        }
        finder.known_count += primes;
        found += primes;
        return true;
    };
    for (std::size_t chunk_begin = 0; chunk_begin < words; chunk_begin += chunk_words) {
        const std::size_t chunk_end = std::min(words, chunk_begin + chunk_words);
        const std::size_t found_before = found;
        if (!counted_whole(count_bits(std::span(standing + chunk_begin, chunk_end - chunk_begin)))) {
            // The list reaches next_growth in this chunk: word by word up to the word where it does.
            for (std::size_t word = chunk_begin; word < chunk_end; ++word) {
                if (counted_whole(count_bits(std::span(standing + word, 1)))) {
                    continue;
                }
                for (std::uint64_t bits = standing[word]; bits != 0; bits &= bits - 1) {
                    ++found;
                    if (++finder.known_count >= finder.next_growth) {
                        grow_divisors(finder,
                                      first + 2 * (word * 64 + static_cast<std::size_t>(std::countr_zero(bits))));
                        // The new divisors may have crossed off candidates of this word.
                        bits &= standing[word];
                    }
                }
            }
        }
        // The new divisors cross off candidates after the prime that called for them only: the
        // chunk's bits are final once counted.
        batch.chunk_primes[chunk_begin / chunk_words] = found - found_before;
    }
    if (found != 0) {
        std::size_t word = words - 1;
        while (standing[word] == 0) {
            --word;
        }
        const auto last_bit = static_cast<std::uint64_t>(std::bit_width(standing[word]) - 1);
        batch.last_prime = static_cast<std::uint32_t>(first + 128 * std::uint64_t{word} + 2 * last_bit);
    }
    batch.standing.swap(finder.sieve.standing);
    batch.count = found;
    batch.first_candidate = first;
    finder.candidate = first + 2 * std::uint64_t{count};
    batch.next_candidate = finder.candidate;
    return batch;
}
