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
