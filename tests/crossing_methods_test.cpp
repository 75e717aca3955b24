#include "search/sieve/plain_crossings.hpp"
#include "search/sieve/segment_crossings.hpp"
#include "search/sieve/wheel_crossings.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

struct crossing_case {
    std::vector<std::uint32_t> divisors;
    std::uint64_t first; // odd: the first candidate of the first block
    std::uint64_t from;  // odd, in the first block: where the divisors start
    std::vector<std::size_t> block_counts;
};

// Whether divisor, put to use from from on, crosses off candidate (odd): a multiple from there on,
// and for the wheel only one whose multiplier has no factor 3 or 5, which the patterns of 3 and 5
// cross off.
bool crosses_off(std::uint64_t candidate, std::uint64_t divisor, std::uint64_t from, bool by_wheel)
{
    const std::uint64_t multiplier = candidate / divisor;
    return candidate >= from && candidate % divisor == 0 && (!by_wheel || (multiplier % 3 != 0 && multiplier % 5 != 0));
}

// Whether candidate i of a block's bits is left standing.
bool stands(const std::vector<std::uint64_t>& standing, std::size_t i)
{
    return ((standing[i / 64] >> (i % 64)) & 1) != 0;
}

// Starts each divisor of the case at its from in the first block (the rest of that block crossed
// off at once, or nothing until the next block's crossing off when start_now is not set), crosses
// off the later blocks, and checks every block against the multiples found one by one.
template <class Crossings>
void expect_crossed_as_marked(const crossing_case& c, bool start_now, bool wheel)
{
    Crossings crossings;
    std::uint64_t first = c.first;
    for (std::size_t block = 0; block < c.block_counts.size(); ++block) {
        const std::size_t count = c.block_counts[block];
        std::vector<std::uint64_t> standing((count + 63) / 64, ~std::uint64_t{0});
        if (block == 0) {
            for (const std::uint32_t divisor : c.divisors) {
                crossings.start(standing.data(), start_now ? count : 0, divisor, c.from, first);
            }
        }
        if (block != 0 || !start_now) {
            crossings.cross_off(standing.data(), count);
        }
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint64_t candidate = first + 2 * i;
            bool divided = false;
            for (const std::uint64_t d : c.divisors) {
                divided = divided || crosses_off(candidate, d, c.from, wheel);
            }
            ASSERT_EQ(stands(standing, i), !divided) << "block " << block << ", candidate " << candidate;
        }
        first += 2 * count;
    }
}

} // namespace

// Each way of crossing off, on its own: from any place in a block, over blocks of any size,
// the last cut short, with divisors smaller and larger than a block, and blocks of a search's size.
TEST(CrossingMethods, CrossOffExactlyTheirMultiples)
{
    const std::vector<crossing_case> plain_cases = {
        {{3, 5, 7, 4099}, 5, 5, {1000, 1000, 333}},
        {{4099, 65521, 1000003}, 1000001, 1000001 + 2 * 777, {64 * 64, 64 * 64, 64 * 64, 100}},
        {{101, 4294967291}, 4294967295 - 2 * 20000, 4294967295 - 2 * 19999, {10000, 10000, 1}},
    };
    const std::vector<crossing_case> wheel_cases = {
        {{7, 11, 13, 29, 31}, 1, 1, {1000, 1000, 333}},
        {{7, 4093, 2003}, 1000001, 1000001 + 2 * 777, {64 * 64, 64 * 64, 64 * 64, 100}},
        {{4091, 97}, 4294967295 - 2 * 20000, 4294967295 - 2 * 19999, {10000, 10000, 1}},
        // Blocks of a search's size, where each place of a small divisor's wheel comes round
        // hundreds of times in a block, and of a large one's a few times.
        {{7, 11, 13, 17, 1091}, 1000001, 1000001 + 2 * 12345, {1 << 18, (1 << 18) - 3, 5000}},
    };
    for (const bool start_now : {true, false}) {
        SCOPED_TRACE(start_now);
        for (const crossing_case& c : plain_cases) {
            SCOPED_TRACE(c.first);
            expect_crossed_as_marked<plain_crossings>(c, start_now, false);
        }
        for (const crossing_case& c : wheel_cases) {
            SCOPED_TRACE(c.first);
            expect_crossed_as_marked<wheel_crossings>(c, start_now, true);
        }
    }
}

// Divisors stopped (once a pattern does their work) cross off nothing more; the others go on.
TEST(CrossingMethods, StoppedDivisorsCrossOffNothing)
{
    const auto check = [](auto crossings) {
        std::vector<std::uint64_t> standing(16, ~std::uint64_t{0});
        for (const std::uint32_t divisor : {7U, 11U, 13U}) {
            crossings.start(standing.data(), 0, divisor, 1001, 1001);
        }
        crossings.stop_if([](std::uint32_t divisor) { return divisor != 11; });
        crossings.cross_off(standing.data(), 1024);
        for (std::size_t i = 0; i < 1024; ++i) {
            // Both ways cross off the multiples of 11 whose multiplier has no factor 3 or 5; the
            // wheel leaves the others to the patterns of 3 and 5.
            const std::uint64_t candidate = 1001 + 2 * i;
            if (candidate % 11 != 0) {
                ASSERT_TRUE(stands(standing, i)) << candidate;
            } else if (crosses_off(candidate, 11, 1001, true)) {
                ASSERT_FALSE(stands(standing, i)) << candidate;
            }
        }
        crossings.stop_all();
        std::vector<std::uint64_t> untouched(16, ~std::uint64_t{0});
        crossings.cross_off(untouched.data(), 1024);
        EXPECT_EQ(untouched, std::vector<std::uint64_t>(16, ~std::uint64_t{0}));
    };
    check(plain_crossings{});
    check(wheel_crossings{});
}

// The segment: each block takes exactly the multiples of the divisors from their place on, those of
// the wheel's without the ones divisible by 3 or 5, over blocks of changing sizes that end segments
// inside them or at their end, with divisors started before the first block and inside later ones.
TEST(CrossingMethods, TheSegmentGivesEachBlockItsMultiples)
{
    struct started {
        std::uint32_t divisor;
        std::uint64_t from;
        bool by_wheel;
    };
    const std::vector<std::size_t> counts = {64 * 64, 64 * 64, 100,     64 * 64, 64 * 64, 64 * 64, 64 * 64, 64 * 64,
                                             64 * 64, 64 * 64, 64 * 64, 333,     64 * 64, 1,       64 * 64};
    segment_crossings segment;
    std::vector<started> in_use;
    std::uint64_t first = 1000001;
    const auto start = [&](std::uint32_t divisor, std::uint64_t from, bool by_wheel) {
        segment.start(divisor, from, by_wheel, first);
        in_use.push_back({divisor, from, by_wheel});
    };
    start(4099, first, true);
    start(7, first, false);
    start(65521, first, true);
    for (std::size_t block = 0; block < counts.size(); ++block) {
        const std::size_t count = counts[block];
        std::vector<std::uint64_t> standing((count + 63) / 64, ~std::uint64_t{0});
        segment.cross_block(standing.data(), first, count);
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint64_t candidate = first + 2 * i;
            bool divided = false;
            for (const started& d : in_use) {
                divided = divided || crosses_off(candidate, d.divisor, d.from, d.by_wheel);
            }
            ASSERT_EQ(stands(standing, i), !divided) << "block " << block << ", candidate " << candidate;
        }
        // Started between blocks, from inside the next one.
        if (block == 2 || block == 8) {
            start(block == 2 ? 8191 : 11, first + 2 * count + 2 * 37, block == 2);
        }
        first += 2 * count;
    }
}
