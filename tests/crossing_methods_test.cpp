#include "search/sieve/byte_wheel_crossings.hpp"
#include "search/sieve/plain_crossings.hpp"
#include "search/sieve/segment_crossings.hpp"
#include "search/sieve/wheel_bytes.hpp"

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

// Whether bit bit of wheel byte byte stands in bytes, the wheel bytes from first_byte on.
bool wheel_bit_stands(const std::vector<std::uint8_t>& bytes, std::uint64_t first_byte, std::uint64_t byte,
                      unsigned bit)
{
    return (bytes[static_cast<std::size_t>(byte - first_byte)] >> bit & 1) != 0;
}

// A divisor of the byte wheel and where it was put to use.
struct wheel_divisor {
    std::uint32_t divisor;
    std::uint64_t from;
};

// Crosses off consecutive pieces of one span of wheel bytes, from first_byte on, the divisors of
// started_before put to use before the first piece, and those of started_after[k] between pieces k
// and k + 1, from the start of piece k + 1 on, plus offsets; then checks every bit of the pieces,
// whose turns all started in them or before, against the multiples found one by one.
void expect_wheel_bytes_crossed_as_marked(std::uint64_t first_byte, const std::vector<std::size_t>& pieces,
                                          const std::vector<wheel_divisor>& started_before,
                                          const std::vector<std::vector<wheel_divisor>>& started_after)
{
    std::size_t length = 0;
    for (const std::size_t piece : pieces) {
        length += piece;
    }
    std::vector<std::uint8_t> bytes(length + byte_wheel_crossings::largest_suited, 0xFF);
    byte_wheel_crossings crossings;
    std::vector<wheel_divisor> in_use;
    const auto start = [&](const wheel_divisor& d) {
        crossings.start(d.divisor, d.from);
        in_use.push_back(d);
    };
    for (const wheel_divisor& d : started_before) {
        start(d);
    }
    std::size_t at = 0;
    for (std::size_t piece = 0; piece < pieces.size(); ++piece) {
        crossings.cross_off({bytes.data() + at, first_byte + at, pieces[piece]});
        at += pieces[piece];
        if (piece < started_after.size()) {
            for (wheel_divisor d : started_after[piece]) {
                d.from += (first_byte + at) * numbers_per_wheel_byte;
                start(d);
            }
        }
    }
    for (std::uint64_t byte = first_byte; byte < first_byte + length; ++byte) {
        for (unsigned bit = 0; bit < 8; ++bit) {
            const std::uint64_t number = byte * numbers_per_wheel_byte + wheel_residues[bit];
            bool divided = false;
            for (const wheel_divisor& d : in_use) {
                divided = divided || crosses_off(number, d.divisor, d.from, true);
            }
            ASSERT_EQ(wheel_bit_stands(bytes, first_byte, byte, bit), !divided) << number;
        }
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
    for (const bool start_now : {true, false}) {
        SCOPED_TRACE(start_now);
        for (const crossing_case& c : plain_cases) {
            SCOPED_TRACE(c.first);
            expect_crossed_as_marked<plain_crossings>(c, start_now, false);
        }
    }
    // The byte wheel, from divisors smaller than a byte's numbers to the largest, over pieces of a
    // byte to a block of the search, where a small divisor's turn comes round hundreds of times
    // and the largest one's reaches far past; divisors start at any place of their turn.
    const std::size_t block_bytes = (1 << 19) / 30 + 1;
    expect_wheel_bytes_crossed_as_marked(0, {1000, 1000, 333}, {{7, 1}, {11, 1}, {13, 1}, {29, 1}, {31, 1}}, {});
    expect_wheel_bytes_crossed_as_marked(1000001 / 30, {64, 1, 7, 64, 3},
                                         {{7, 1000001 + 2 * 777}, {4093, 1000001}, {2003, 1000001 + 2 * 5}},
                                         {{{13, 2 * 3}}, {{17, 0}, {65521, 2 * 9}}, {{19, 2 * 11}}});
    expect_wheel_bytes_crossed_as_marked(4294967295 / 30 - 2000, {1000, 1000, 1},
                                         {{4091, 4294967295 - 2 * 29999}, {97, 4294967295 - 2 * 29999}}, {});
    expect_wheel_bytes_crossed_as_marked(
        1000001 / 30, {block_bytes, block_bytes - 3, 5000},
        {{7, 1000001 + 2 * 12345}, {11, 1000001}, {13, 1000001}, {17, 1000001}, {1091, 1000001}, {65519, 1000001}},
        {{{4099, 2 * 101}}});
}

// Divisors stopped (once a pattern does their work) cross off nothing more; the others go on.
TEST(CrossingMethods, StoppedDivisorsCrossOffNothing)
{
    plain_crossings plain;
    std::vector<std::uint64_t> standing(16, ~std::uint64_t{0});
    byte_wheel_crossings wheel;
    std::vector<std::uint8_t> bytes(70 + byte_wheel_crossings::largest_suited, 0xFF);
    const std::uint64_t first_byte = 1001 / 30;
    for (const std::uint32_t divisor : {7U, 11U, 13U}) {
        plain.start(standing.data(), 0, divisor, 1001, 1001);
        wheel.start(divisor, 1001);
    }
    plain.stop_if([](std::uint32_t divisor) { return divisor != 11; });
    wheel.stop_if([](std::uint32_t divisor) { return divisor != 11; });
    plain.cross_off(standing.data(), 1024);
    wheel.cross_off({bytes.data(), first_byte, 70});
    for (std::size_t i = 0; i < 1024; ++i) {
        const std::uint64_t candidate = 1001 + 2 * i;
        ASSERT_EQ(stands(standing, i), candidate % 11 != 0) << candidate;
    }
    for (std::uint64_t byte = first_byte; byte < first_byte + 70; ++byte) {
        for (unsigned bit = 0; bit < 8; ++bit) {
            const std::uint64_t number = byte * numbers_per_wheel_byte + wheel_residues[bit];
            ASSERT_EQ(wheel_bit_stands(bytes, first_byte, byte, bit), !crosses_off(number, 11, 1001, true)) << number;
        }
    }
    plain.stop_all();
    wheel.stop_all();
    std::vector<std::uint64_t> untouched(16, ~std::uint64_t{0});
    plain.cross_off(untouched.data(), 1024);
    EXPECT_EQ(untouched, std::vector<std::uint64_t>(16, ~std::uint64_t{0}));
    EXPECT_TRUE(wheel.empty());
    std::vector<std::uint8_t> untouched_bytes(70 + byte_wheel_crossings::largest_suited, 0xFF);
    wheel.cross_off({untouched_bytes.data(), first_byte + 70, 70});
    EXPECT_EQ(untouched_bytes, std::vector<std::uint8_t>(70 + byte_wheel_crossings::largest_suited, 0xFF));
}

// The segment: each block takes exactly the multiples of the divisors from their place on, those of
// the wheel bytes' without the ones divisible by 3 or 5, the segment's own and those of the small
// divisors crossing off the block's bytes as it comes, over blocks of changing sizes that end
// segments inside them or at their end, and that start inside a word of their segment's bits,
// with divisors started before the first block and inside later ones, the first of those that
// cross off the segment's bits among them.
TEST(CrossingMethods, TheSegmentGivesEachBlockItsMultiples)
{
    struct started {
        std::uint32_t divisor;
        std::uint64_t from;
        bool by_wheel;
    };
    // Then segments long enough for the crossings of the largest divisors' turns, which reach
    // 65,535 bytes past a segment, to come round.
    std::vector<std::size_t> counts = {64 * 64, 64 * 64, 100,     64 * 64, 64 * 64, 64 * 64, 64 * 64, 64 * 64,
                                       64 * 64, 64 * 64, 64 * 64, 333,     64 * 64, 1,       64 * 64};
    counts.insert(counts.end(), 12, 1 << 16);
    segment_crossings segment;
    byte_wheel_crossings block_wheel;
    std::vector<started> in_use;
    std::uint64_t first = 1000001;
    const auto start = [&](std::uint32_t divisor, std::uint64_t from, bool by_wheel) {
        segment.start(divisor, from, by_wheel, first);
        in_use.push_back({divisor, from, by_wheel});
    };
    const auto start_in_blocks = [&](std::uint32_t divisor, std::uint64_t from) {
        block_wheel.start(divisor, from);
        in_use.push_back({divisor, from, true});
    };
    start(4099, first, true);
    start(65521, first, true);
    start_in_blocks(4093, first);
    start_in_blocks(13, first + 2 * 3);
    for (std::size_t block = 0; block < counts.size(); ++block) {
        const std::size_t count = counts[block];
        std::vector<std::uint64_t> standing((count + 63) / 64, ~std::uint64_t{0});
        segment.cross_block(standing.data(), first, count, block_wheel);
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
        if (block == 5) {
            start_in_blocks(31, first + 2 * count + 2 * 41);
        }
        // The first divisor to cross off the segment's bits, inside a segment.
        if (block == 3) {
            start(7, first + 2 * count + 2 * 3, false);
        }
        first += 2 * count;
    }
}
