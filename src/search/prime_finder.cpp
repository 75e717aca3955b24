#include "prime_finder.hpp"

#include "platform/memory_pages.hpp"
#include "search/variants/bit_count.hpp"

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
std::uint64_t next_growth(std::size_t supplied, std::uint64_t in_use, std::uint64_t known_count)
{
    return supplied < most_divisors ? known_count + 1 : in_use * in_use + 1;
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

prime_finder::prime_finder(const prime_list& primes, std::uint64_t candidate, std::uint64_t last)
    : known_count_(primes.size()), candidate_(candidate), last_(last)
{
    // Room for all the divisors the supply can grow to, made once: growing by steps would copy the
    // entries to new pages each time.
    divisors_.source.reserve(most_divisors);
    map_pages_ahead(divisors_.source.data(), most_divisors * sizeof(std::uint32_t));
    divisors_.source.assign(primes.first_entries().begin(), primes.first_entries().end());
    while (needs_more_divisors(divisors_.in_use, known_count_)) {
        sieve_.add_sieving_prime(divisors_.source[static_cast<std::size_t>(divisors_.in_use++)], candidate);
    }
    next_growth_ = next_growth(divisors_.source.size(), divisors_.in_use, known_count_);
}

// After prime is found, the list holds known_count_ entries: keeps the divisors up to date from
// the candidate after it on.
void prime_finder::grow_divisors(std::uint64_t prime)
{
    if (divisors_.source.size() < std::min<std::uint64_t>(known_count_, most_divisors)) {
        divisors_.source.push_back(static_cast<std::uint32_t>(prime));
    }
    while (needs_more_divisors(divisors_.in_use, known_count_)) {
        sieve_.add_sieving_prime(divisors_.source[static_cast<std::size_t>(divisors_.in_use++)], prime + 2);
    }
    next_growth_ = next_growth(divisors_.source.size(), divisors_.in_use, known_count_);
}

// Takes in the primes of the block's words from begin to end, the block starting at first, and
// returns how many they are. The new divisors cross off candidates after the prime that called
// for them only: the words' bits are final once taken in.
std::size_t prime_finder::take_in_chunk(std::uint64_t first, std::size_t begin, std::size_t end)
{
    const std::size_t primes = count_bits(sieve_.bits().subspan(begin, end - begin));
    if (take_in_whole(primes)) {
        return primes;
    }
    // The list reaches next_growth_ among them: word by word up to the word where it does, then
    // prime by prime in that word.
    const std::span<const std::uint64_t> standing = sieve_.bits();
    std::size_t found = 0;
    for (std::size_t word = begin; word < end; ++word) {
        const std::size_t word_primes = count_word_bits(standing[word]);
        found += take_in_whole(word_primes) ? word_primes : take_in_one_by_one(first, word);
    }
    return found;
}

std::size_t prime_finder::take_in_one_by_one(std::uint64_t first, std::size_t word)
{
    const std::span<const std::uint64_t> standing = sieve_.bits();
    std::size_t found = 0;
    for (std::uint64_t bits = standing[word]; bits != 0; bits &= bits - 1) {
        ++found;
        if (++known_count_ >= next_growth_) {
            grow_divisors(candidate_of_bit(first, word, static_cast<std::uint64_t>(std::countr_zero(bits))));
            // The new divisors may have crossed off candidates of this word.
            bits &= standing[word];
        }
    }
    return found;
}

found_batch prime_finder::find_next_batch(found_batch batch)
{
    const std::uint64_t first = candidate_;
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(batch_candidates, (last_ - first) / 2 + 1));
    sieve_.sieve_block(first, count);
    // Only the count of primes matters here, but for the divisors' upkeep, which needs the place
    // of the prime that makes the list reach next_growth_: the numbers are written out later.
    const std::size_t words = sieve_.bits().size();
    batch.chunk_primes.resize((words + chunk_words - 1) / chunk_words);
    std::size_t found = 0;
    for (std::size_t chunk_begin = 0; chunk_begin < words; chunk_begin += chunk_words) {
        const std::size_t primes = take_in_chunk(first, chunk_begin, std::min(words, chunk_begin + chunk_words));
        batch.chunk_primes[chunk_begin / chunk_words] = primes;
        found += primes;
    }
    batch.standing = sieve_.exchange_bits(std::move(batch.standing));
    if (found != 0) {
        std::size_t word = words - 1;
        while (batch.standing[word] == 0) {
            --word;
        }
        const auto last_bit = static_cast<std::uint64_t>(std::bit_width(batch.standing[word]) - 1);
        batch.last_prime = static_cast<std::uint32_t>(candidate_of_bit(first, word, last_bit));
    }
    batch.count = found;
    batch.first_candidate = first;
    candidate_ = first + 2 * std::uint64_t{count};
    batch.next_candidate = candidate_;
    return batch;
}
