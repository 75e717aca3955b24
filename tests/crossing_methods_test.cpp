#include "search/sieve/byte_wheel_crossings.hpp"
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

// The wheel bytes through the calls of the other ways, for divisors started before a block: they
// cross off no block already crossed off, which the sieve does for them.
class byte_wheel_in_blocks {
public:
    void start(std::uint64_t*, std::size_t count, std::uint32_t divisor, std::uint64_t from, std::uint64_t block_start)
    {
        EXPECT_EQ(count, 0U);
        next_first_ = block_start;
        crossings_.start(divisor, from);
    }

    void cross_off(std::uint64_t* standing, std::size_t count)
    {
        crossings_.cross_off(standing, next_first_, count);
        next_first_ += 2 * count;
    }

    void stop_if(const auto& gives_up) { crossings_.stop_if(gives_up); }
    void stop_all() { crossings_.stop_all(); }

private:
    byte_wheel_crossings crossings_;
    std::uint64_t next_first_ = 0;
};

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
            if (!start_now) {
                expect_crossed_as_marked<byte_wheel_in_blocks>(c, start_now, true);
            }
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
    check(byte_wheel_in_blocks{});
}

// The wheel bytes over blocks of changing sizes, a few candidates to a search's size, with
// divisors put to use between blocks from inside the next one, and after a block with none in use:
// each block takes exactly the multiples whose multiplier has no factor 3 or 5, however many of a
// divisor's turns a block holds, and nothing of the crossings kept from before the divisors stopped.
TEST(CrossingMethods, WheelBytesGiveEachBlockItsMultiples)
{
    struct started {
        std::uint32_t divisor;
        std::uint64_t from;
    };
    const std::vector<std::size_t> counts = {1 << 18, 100, 1, 7, 64 * 64, 333, 1 << 18, 64 * 64, 64 * 64, 5000};
    byte_wheel_crossings crossings;
    std::vector<started> in_use;
    std::uint64_t first = 4294967295 - 2 * 600000;
    const auto start = [&](std::uint32_t divisor, std::uint64_t from) {
        crossings.start(divisor, from);
        in_use.push_back({divisor, from});
    };
    start(7, first);
    start(4093, first + 2 * 5);
    start(2011, first);
    for (std::size_t block = 0; block < counts.size(); ++block) {
        const std::size_t count = counts[block];
        std::vector<std::uint64_t> standing((count + 63) / 64, ~std::uint64_t{0});
        crossings.cross_off(standing.data(), first, count);
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint64_t candidate = first + 2 * i;
            bool divided = false;
            for (const started& d : in_use) {
                divided = divided || crosses_off(candidate, d.divisor, d.from, true);
            }
            ASSERT_EQ(stands(standing, i), !divided) << "block " << block << ", candidate " << candidate;
        }
        first += 2 * count;
        if (block == 1 || block == 4) {
            start(block == 1 ? 11 : 3001, first + 2 * 37);
        }
        if (block == 6) {
            crossings.stop_all();
            in_use.clear();
        }
        if (block == 7) {
            start(13, first);
        }
    }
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
