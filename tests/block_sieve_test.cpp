#include "search/sieve/block_sieve.hpp"

#include "search/prime_finder.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <cstdint>
#include <vector>

namespace {

// The candidates from first (odd) to first + 2 * (count - 1) that none of divisors divides,
// found by marking the multiples of each divisor one by one.
std::vector<bool> standing_by_marking(const std::vector<std::uint32_t>& divisors, std::uint64_t first,
                                      std::size_t count)
{
    std::vector<bool> standing(count, true);
    for (const std::uint64_t d : divisors) {
        if (d % 2 == 0) {
            continue;
        }
        std::uint64_t multiple = (first + d - 1) / d * d;
        if (multiple % 2 == 0) {
            multiple += d;
        }
        for (; multiple < first + 2 * count; multiple += 2 * d) {
            standing[static_cast<std::size_t>((multiple - first) / 2)] = false;
        }
    }
    return standing;
}

// Sieves blocks one after the other from first on, putting each group of divisors to use at
// the start of the block of its place, and checks each block against the marking.
void expect_blocks_as_marked(const std::vector<std::vector<std::uint32_t>>& divisors_per_block, std::uint64_t first,
                             std::size_t count)
{
    block_sieve sieve;
    std::vector<std::uint32_t> in_use;
    for (std::size_t block = 0; block < divisors_per_block.size(); ++block) {
        for (const std::uint32_t divisor : divisors_per_block[block]) {
            sieve.add_sieving_prime(divisor, first);
            in_use.push_back(divisor);
        }
        sieve.sieve_block(first, count);
        const std::vector<bool> expected = standing_by_marking(in_use, first, count);
        std::size_t differences = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const bool standing = ((sieve.bits()[i / 64] >> (i % 64)) & 1) != 0;
            differences += standing == expected[i] ? 0 : 1;
        }
        EXPECT_EQ(differences, 0U) << "block " << block << " from " << first;
        first += 2 * count;
    }
}

} // namespace

// Whatever the way each divisor crosses off (a pattern, the wheel, one multiple after the other,
// or left waiting while the divisors are the first primes in order), a block leaves standing
// exactly the candidates that no divisor in use divides.
TEST(BlockSieve, LeavesStandingTheCandidatesNoDivisorDivides)
{
    const std::vector<std::uint32_t> first_primes = primes_up_to(70000);
    // The last start ends three blocks on 4294967295, the last candidate of a search.
    for (const std::uint64_t first : {5ULL, 1000001ULL, 4294967295ULL + 2 - 6 * batch_candidates}) {
        SCOPED_TRACE(first);
        expect_blocks_as_marked({first_primes, {}, {}}, first, batch_candidates);
    }
}

TEST(BlockSieve, LeavesStandingTheCandidatesNoDivisorDividesForAnyList)
{
    const std::vector<std::uint32_t> first_primes = primes_up_to(5000);
    std::vector<std::uint32_t> without_107;
    std::copy_if(first_primes.begin(), first_primes.end(), std::back_inserter(without_107),
                 [](std::uint32_t p) { return p != 107; });
    std::vector<std::uint32_t> without_5;
    std::copy_if(first_primes.begin(), first_primes.end(), std::back_inserter(without_5),
                 [](std::uint32_t p) { return p != 5; });
    const std::vector<std::vector<std::vector<std::uint32_t>>> cases = {
        // 107 put to use after two blocks: from then on its group's pattern does the crossing off.
        {without_107, {}, {107}, {}},
        // 5 put to use late: the divisors already crossing off keep stepping through every multiple.
        {without_5, {}, {5}, {}},
        {{97, 13, 2, 3, 41, 7, 11}, {3, 9, 25}, {}},
        {{3, 5, 4294967291, 1073741827, 999983, 7, 65537, 131071}, {}, {}},
        {{2, 4, 6}, {}, {1}, {}},
    };
    for (const std::uint64_t first : {5ULL, 1000001ULL}) {
        for (const auto& divisors_per_block : cases) {
            SCOPED_TRACE(first);
            expect_blocks_as_marked(divisors_per_block, first, batch_candidates);
        }
    }
}

// A last block cut short, and blocks of a few words.
TEST(BlockSieve, ShortBlocksLeaveStandingTheCandidatesNoDivisorDivides)
{
    const std::vector<std::uint32_t> first_primes = primes_up_to(3000);
    for (const std::size_t count : {std::size_t{1}, std::size_t{63}, std::size_t{64}, std::size_t{1000}}) {
        SCOPED_TRACE(count);
        expect_blocks_as_marked({first_primes, {}, {}}, 1000001, count);
        expect_blocks_as_marked({{3, 5, 7, 11, 13, 17, 19}, {23, 29}, {}}, 5, count);
    }
}

// Divisors put to use in the middle of a block, as the finder does once a prime calls for one, over
// blocks of changing sizes: each crosses off from its place on, in that block and every later one,
// whether it crosses off block by block or in a segment of several blocks, and whichever blocks a
// segment ends in.
TEST(BlockSieve, DivisorsPutToUseInsideABlockCrossOffFromThereOn)
{
    struct put_to_use {
        std::uint32_t divisor;
        std::uint64_t from;
    };
    const std::vector<std::size_t> counts = {1000, 4096, 333, 64,   4160, 1,  2000, 777,  4096, 4096,
                                             4096, 5000, 100, 4096, 4096, 64, 64,   4096, 4096, 3000};
    // The later ones added at the middle of a block each, in turn; 3 and 5 in use first, or 3 alone.
    const std::vector<std::uint32_t> early = {3, 5, 7, 11};
    const std::vector<std::uint32_t> later = {4099, 13, 65521, 9, 4093, 8191, 1000003, 17, 5003, 131071, 2};
    for (const bool with_five : {true, false}) {
        SCOPED_TRACE(with_five);
        block_sieve sieve;
        std::vector<put_to_use> in_use;
        std::uint64_t first = 1000001;
        for (const std::uint32_t divisor : early) {
            if (with_five || divisor != 5) {
                sieve.add_sieving_prime(divisor, first);
                in_use.push_back({divisor, first});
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
                for (const put_to_use& d : in_use) {
                    divided = divided || (candidate >= d.from && candidate % d.divisor == 0);
                }
                const bool standing = ((sieve.bits()[i / 64] >> (i % 64)) & 1) != 0;
                differences += standing == !divided ? 0 : 1;
            }
            EXPECT_EQ(differences, 0U) << "block " << block << " from " << first;
            first += 2 * count;
        }
    }
}
