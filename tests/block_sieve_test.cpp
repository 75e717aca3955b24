#include "search/sieve/block_sieve.hpp"

#include "search/prime_finder.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <cstdint>
#include <vector>

namespace {

// The candidates from first (odd) to first + 2 * (count - 1) that none of primes divides, found
// by marking the multiples of each one by one.
std::vector<bool> left_by_marking(const std::vector<std::uint32_t>& primes, std::uint64_t first, std::size_t count)
{
    std::vector<bool> left(count, true);
    for (const std::uint64_t d : primes) {
        if (d % 2 == 0) {
            continue;
        }
        std::uint64_t multiple = (first + d - 1) / d * d;
        if (multiple % 2 == 0) {
            multiple += d;
        }
        for (; multiple < first + 2 * count; multiple += 2 * d) {
            left[static_cast<std::size_t>((multiple - first) / 2)] = false;
        }
    }
    return left;
}

// Sieves blocks one after the other from first on, adding each group of sieving primes at the
// start of the block of its place, and checks each block against the marking.
void expect_blocks_as_marked(const std::vector<std::vector<std::uint32_t>>& primes_per_block, std::uint64_t first,
                             std::size_t count)
{
    block_sieve sieve;
    std::vector<std::uint32_t> in_use;
    for (std::size_t block = 0; block < primes_per_block.size(); ++block) {
        for (const std::uint32_t prime : primes_per_block[block]) {
            sieve.add_sieving_prime(prime, first);
            in_use.push_back(prime);
        }
        sieve.sieve_block(first, count);
        const std::vector<bool> expected = left_by_marking(in_use, first, count);
        std::size_t differences = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const bool left = ((sieve.bits()[i / 64] >> (i % 64)) & 1) != 0;
            differences += left == expected[i] ? 0 : 1;
        }
        EXPECT_EQ(differences, 0U) << "block " << block << " from " << first;
        first += 2 * count;
    }
}

} // namespace

// Whatever the method of each sieving prime (the pre-sieve, the wheel, the general path, or
// waiting while the sieving primes are the first primes in order), a block leaves exactly the
// candidates that no sieving prime in use divides.
TEST(BlockSieve, LeavesTheCandidatesNoSievingPrimeDivides)
{
    const std::vector<std::uint32_t> first_primes = primes_up_to(70000);
    // The last start ends three blocks on 4294967295, the last candidate of a search.
    for (const std::uint64_t first : {5ULL, 1000001ULL, 4294967295ULL + 2 - 6 * batch_candidates}) {
        SCOPED_TRACE(first);
        expect_blocks_as_marked({first_primes, {}, {}}, first, batch_candidates);
    }
}

TEST(BlockSieve, LeavesTheCandidatesNoSievingPrimeDividesForAnyList)
{
    const std::vector<std::uint32_t> first_primes = primes_up_to(5000);
    std::vector<std::uint32_t> without_107;
    std::copy_if(first_primes.begin(), first_primes.end(), std::back_inserter(without_107),
                 [](std::uint32_t p) { return p != 107; });
    std::vector<std::uint32_t> without_5;
    std::copy_if(first_primes.begin(), first_primes.end(), std::back_inserter(without_5),
                 [](std::uint32_t p) { return p != 5; });
    const std::vector<std::vector<std::vector<std::uint32_t>>> cases = {
        // 107 added after two blocks: from then on its group's pattern does the crossing off.
        {without_107, {}, {107}, {}},
        // 5 added late: the sieving primes already on the general path keep crossing off every
        // odd multiple.
        {without_5, {}, {5}, {}},
        {{97, 13, 2, 3, 41, 7, 11}, {3, 9, 25}, {}},
        {{3, 5, 4294967291, 1073741827, 999983, 7, 65537, 131071}, {}, {}},
        {{2, 4, 6}, {}, {1}, {}},
    };
    for (const std::uint64_t first : {5ULL, 1000001ULL}) {
        for (const auto& primes_per_block : cases) {
            SCOPED_TRACE(first);
            expect_blocks_as_marked(primes_per_block, first, batch_candidates);
        }
    }
}

// A last block cut short, and blocks of a few words.
TEST(BlockSieve, ShortBlocksLeaveTheCandidatesNoSievingPrimeDivides)
{
    const std::vector<std::uint32_t> first_primes = primes_up_to(3000);
    for (const std::size_t count : {std::size_t{1}, std::size_t{63}, std::size_t{64}, std::size_t{1000}}) {
        SCOPED_TRACE(count);
        expect_blocks_as_marked({first_primes, {}, {}}, 1000001, count);
        expect_blocks_as_marked({{3, 5, 7, 11, 13, 17, 19}, {23, 29}, {}}, 5, count);
    }
}

// Sieving primes added in the middle of a block, as the finder does once a prime calls for one,
// over blocks of changing sizes: each crosses off from its place on, in that block and every later
// one, whether it crosses off block by block or a segment at a time, and whichever blocks a
// segment ends in.
TEST(BlockSieve, SievingPrimesAddedInsideABlockCrossOffFromThereOn)
{
    struct added {
        std::uint32_t prime;
        std::uint64_t from;
    };
    const std::vector<std::size_t> counts = {1000, 4096, 333, 64,   4160, 1,  2000, 777,  4096, 4096,
                                             4096, 5000, 100, 4096, 4096, 64, 64,   4096, 4096, 3000};
    // The later ones added at the middle of a block each, one after the other; 3 and 5 in use
    // first, or 3 alone.
    const std::vector<std::uint32_t> early = {3, 5, 7, 11};
    const std::vector<std::uint32_t> later = {4099, 13, 65521, 9, 4093, 8191, 1000003, 17, 5003, 131071, 2};
    for (const bool with_five : {true, false}) {
        SCOPED_TRACE(with_five);
        block_sieve sieve;
        std::vector<added> in_use;
        std::uint64_t first = 1000001;
        for (const std::uint32_t prime : early) {
            if (with_five || prime != 5) {
                sieve.add_sieving_prime(prime, first);
                in_use.push_back({prime, first});
            }
        }
        for (std::size_t block = 0; block < counts.size(); ++block) {
            const std::size_t count = counts[block];
            sieve.sieve_block(first, count);
            const std::uint64_t middle = first + 2 * (count / 2);
            if (block < later.size()) {
                sieve.add_sieving_prime(later[block], middle);
                in_use.push_back({later[block], middle});
            }
            std::size_t differences = 0;
            for (std::size_t i = 0; i < count; ++i) {
                const std::uint64_t candidate = first + 2 * i;
                bool divided = false;
                for (const added& p : in_use) {
                    divided = divided || (candidate >= p.from && candidate % p.prime == 0);
                }
                const bool left = ((sieve.bits()[i / 64] >> (i % 64)) & 1) != 0;
                differences += left == !divided ? 0 : 1;
            }
            EXPECT_EQ(differences, 0U) << "block " << block << " from " << first;
            first += 2 * count;
        }
    }
}
