#include "search/prime_finder.hpp"

#include "test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// The list a fresh search has built by the time it reaches candidate: every prime below it.
prime_list list_before(std::uint32_t candidate)
{
    return prime_list(primes_up_to(candidate - 1));
}

} // namespace

TEST(IsPrime, ClassifiesTheExamplesWithTheirKnownCount)
{
    struct example {
        std::uint32_t candidate;
        bool prime;
        std::uint32_t known_count;
    };
    for (const example& e : {example{5, true, 2}, example{7, true, 3}, example{9, false, 4}, example{11, true, 4},
                             example{13, true, 5}, example{25, false, 9}, example{49, false, 15},
                             example{121, false, 30}, example{169, false, 39}, example{97, true, 24}}) {
        const primality result = is_prime(e.candidate, list_before(e.candidate));
        EXPECT_EQ(result.prime, e.prime) << e.candidate;
        EXPECT_EQ(result.known_count, e.known_count) << e.candidate;
    }
}

TEST(IsPrime, RejectsTheSquaresOfPrimesAndAcceptsTheirNeighbours)
{
    for (const std::uint32_t p : {3U, 5U, 7U, 11U, 13U, 101U, 241U, 997U}) {
        EXPECT_FALSE(is_prime(p * p, list_before(p * p)).prime) << p << " squared";
        EXPECT_FALSE(is_prime(p * (p + 2), list_before(p * (p + 2))).prime) << p << " times " << p + 2;
    }
    for (const std::uint32_t prime : {101U, 9973U, 99991U, 999983U}) {
        EXPECT_TRUE(is_prime(prime, list_before(prime)).prime) << prime;
    }
}

TEST(IsPrime, UsesOnlyTheFirstEntriesInListOrder)
{
    // Four entries: the first two are tried, so 25 passes although 5 is in the list.
    EXPECT_TRUE(is_prime(25, {2, 3, 5, 7}).prime);
    // Five entries: the first three are tried.
    EXPECT_FALSE(is_prime(25, {2, 3, 5, 7, 11}).prime);
    // A 1 among the divisors rejects everything; an entry equal to the candidate divides it.
    EXPECT_FALSE(is_prime(7, {1, 3}).prime);
    EXPECT_FALSE(is_prime(35, {35, 3}).prime);
    EXPECT_TRUE(is_prime(9, {}).prime);
}

// Each chunk of a batch writes only to its own place in the batch's text, whatever order the
// chunks are scanned in: two threads scan the chunks of one batch at once.
TEST(PrimeSearch, ChunksScannedInAnyOrderGiveTheSameLines)
{
    struct scan_case {
        std::vector<std::uint32_t> list;
        std::uint64_t candidate;
    };
    const scan_case cases[] = {
        {{2, 3}, 5},                                                 // dense primes at the start
        {primes_up_to(70000), 4294967295ULL - 2 * batch_candidates}, // sparse ones near the end
        {{7}, 5},                                                    // nearly every candidate standing
        {{3, 5}, 1000001},                                           // runs of standing and crossed-off words
        {{1}, 5},                                                    // nothing standing
    };
    for (const scan_case& c : cases) {
        prime_finder forward_finder = start_finder(prime_list(c.list), c.candidate, 4294967295ULL);
        prime_finder backward_finder = start_finder(prime_list(c.list), c.candidate, 4294967295ULL);
        found_batch forward = find_next_batch(forward_finder, {});
        found_batch backward = find_next_batch(backward_finder, {});
        forward.text = make_batch_text();
        backward.text = make_batch_text();
        std::fill_n(backward.text.get(), batch_text_room, 'x');
        for (std::size_t chunk = 0; chunk < chunk_count(forward); ++chunk) {
            scan_chunk(forward, chunk);
            scan_chunk(backward, chunk_count(backward) - 1 - chunk);
        }
        std::string expected;
        std::vector<std::uint32_t> visited;
        prime_list list(c.list);
        for (std::uint64_t candidate = c.candidate; candidate < forward.next_candidate; candidate += 2) {
            if (is_prime(static_cast<std::uint32_t>(candidate), list).prime) {
                list.append(static_cast<std::uint32_t>(candidate));
                expected += std::to_string(candidate) + '\n';
                visited.push_back(static_cast<std::uint32_t>(candidate));
            }
        }
        EXPECT_EQ(batch_text(forward), expected);
        EXPECT_EQ(batch_text(backward), expected);
        EXPECT_EQ(backward.text[expected.size()], 'x') << "written past the text";
        std::vector<std::uint32_t> primes;
        visit_primes(forward, [&](std::uint32_t prime) { primes.push_back(prime); });
        EXPECT_EQ(primes, visited);
        ASSERT_EQ(forward.count, visited.size());
        if (!visited.empty()) {
            EXPECT_EQ(forward.last_prime, visited.back());
        }
    }
}
