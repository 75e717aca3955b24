// Each method of the sieve on its own, against the multiples found one by one: the general path's
// loop, the wheel sieve's cycles over pieces of bytes, and the wheel sieve over blocks as the
// search gives them.

#include "search/found_batch.hpp"
#include "search/sieve/candidate_range.hpp"
#include "search/sieve/wheel_sieve.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

struct crossing_case {
    std::vector<std::uint32_t> primes;
    std::uint64_t first; // odd: the first candidate of the first block
    std::uint64_t from;  // odd, in the first block: where the primes start
    std::vector<std::size_t> block_counts;
};

// Whether prime, added from from on, crosses off candidate (odd): a multiple from there on, and
// for the wheel only one whose multiplier has no factor 3 or 5, which 3 and 5 cross off.
bool crosses_off(std::uint64_t candidate, std::uint64_t prime, std::uint64_t from, bool by_wheel)
{
    const std::uint64_t multiplier = candidate / prime;
    return candidate >= from && candidate % prime == 0 && (!by_wheel || (multiplier % 3 != 0 && multiplier % 5 != 0));
}

// Whether candidate i of a block's bits is left.
bool is_left(const std::vector<std::uint64_t>& bits, std::size_t i)
{
    return ((bits[i / 64] >> (i % 64)) & 1) != 0;
}

// Crosses off the blocks of the case one after the other with each prime's kept multiple, from
// its first multiple from from on, and checks every block against the multiples found one by one.
void expect_general_path_as_marked(const crossing_case& c)
{
    std::vector<kept_multiple> kept;
    for (const std::uint32_t prime : c.primes) {
        kept.push_back({prime, first_odd_multiple(prime, c.from)});
    }
    candidate_range block{c.first, 0};
    for (std::size_t b = 0; b < c.block_counts.size(); ++b) {
        block = {block.end(), c.block_counts[b]};
        std::vector<std::uint64_t> bits(words_for_candidates(block.count), ~std::uint64_t{0});
        for (kept_multiple& k : kept) {
            cross_off_multiples(bits.data(), block, k);
        }
        for (std::size_t i = 0; i < block.count; ++i) {
            const std::uint64_t candidate = block.first + 2 * i;
            bool divided = false;
            for (const std::uint64_t p : c.primes) {
                divided = divided || crosses_off(candidate, p, c.from, false);
            }
            ASSERT_EQ(is_left(bits, i), !divided) << "block " << b << ", candidate " << candidate;
        }
    }
}

// Whether bit bit of wheel byte byte is left in bytes, the wheel bytes from first_byte on.
bool wheel_bit_is_left(const std::vector<std::uint8_t>& bytes, std::uint64_t first_byte, std::uint64_t byte,
                       unsigned bit)
{
    return (bytes[static_cast<std::size_t>(byte - first_byte)] >> bit & 1) != 0;
}

// A sieving prime of the wheel and where it was added.
struct added_prime {
    std::uint32_t prime;
    std::uint64_t from;
};

// Crosses off consecutive pieces of one span of wheel bytes, from first_byte on, with the primes
// of added_before added before the first piece, and those of added_after[k] between pieces k and
// k + 1, from the start of piece k + 1 on, plus offsets; then checks every bit of the pieces,
// whose cycles all started in them or before, against the multiples found one by one.
void expect_wheel_bytes_crossed_as_marked(std::uint64_t first_byte, const std::vector<std::size_t>& pieces,
                                          const std::vector<added_prime>& added_before,
                                          const std::vector<std::vector<added_prime>>& added_after)
{
    std::size_t length = 0;
    for (const std::size_t piece : pieces) {
        length += piece;
    }
    std::vector<std::uint8_t> bytes(length + wheel_sieve::largest_prime, 0xFF);
    wheel_primes primes;
    std::vector<added_prime> in_use;
    const auto add = [&](const added_prime& p) {
        primes.add(p.prime, p.from);
        in_use.push_back(p);
    };
    for (const added_prime& p : added_before) {
        add(p);
    }
    std::size_t at = 0;
    for (std::size_t piece = 0; piece < pieces.size(); ++piece) {
        primes.cross_off({bytes.data() + at, first_byte + at, pieces[piece]});
        at += pieces[piece];
        if (piece < added_after.size()) {
            for (added_prime p : added_after[piece]) {
                p.from += (first_byte + at) * numbers_per_wheel_byte;
                add(p);
            }
        }
    }
    for (std::uint64_t byte = first_byte; byte < first_byte + length; ++byte) {
        for (unsigned bit = 0; bit < 8; ++bit) {
            const std::uint64_t number = byte * numbers_per_wheel_byte + wheel_residues[bit];
            bool divided = false;
            for (const added_prime& p : in_use) {
                divided = divided || crosses_off(number, p.prime, p.from, true);
            }
            ASSERT_EQ(wheel_bit_is_left(bytes, first_byte, byte, bit), !divided) << number;
        }
    }
}

} // namespace

// Each method on its own: from any place in a block, over blocks of any size, the last cut short,
// with sieving primes smaller and larger than a block, and blocks of a search's size.
TEST(CrossingMethods, CrossOffExactlyTheirMultiples)
{
    const std::vector<crossing_case> general_cases = {
        {{3, 5, 7, 4099}, 5, 5, {1000, 1000, 333}},
        {{4099, 65521, 1000003}, 1000001, 1000001 + 2 * 777, {64 * 64, 64 * 64, 64 * 64, 100}},
        {{101, 4294967291}, 4294967295 - 2 * 20000, 4294967295 - 2 * 19999, {10000, 10000, 1}},
    };
    for (const crossing_case& c : general_cases) {
        SCOPED_TRACE(c.first);
        expect_general_path_as_marked(c);
    }
    // The wheel's cycles, from primes smaller than a byte's numbers to the largest, over pieces of a
    // byte to a block of the search, where a small prime's cycle comes round hundreds of times and
    // the largest one's reaches far past; primes start at any wheel index of their cycle.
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

// Sieving primes stopped (once the pre-sieve does their work) cross off nothing more; the others
// go on.
TEST(CrossingMethods, StoppedPrimesCrossOffNothing)
{
    wheel_primes primes;
    std::vector<std::uint8_t> bytes(70 + wheel_sieve::largest_prime, 0xFF);
    const std::uint64_t first_byte = 1001 / 30;
    for (const std::uint32_t prime : {7U, 11U, 13U}) {
        primes.add(prime, 1001);
    }
    primes.stop_if([](std::uint32_t prime) { return prime != 11; });
    primes.cross_off({bytes.data(), first_byte, 70});
    for (std::uint64_t byte = first_byte; byte < first_byte + 70; ++byte) {
        for (unsigned bit = 0; bit < 8; ++bit) {
            const std::uint64_t number = byte * numbers_per_wheel_byte + wheel_residues[bit];
            ASSERT_EQ(wheel_bit_is_left(bytes, first_byte, byte, bit), !crosses_off(number, 11, 1001, true)) << number;
        }
    }
    primes.stop_all();
    EXPECT_TRUE(primes.empty());
    std::vector<std::uint8_t> untouched_bytes(70 + wheel_sieve::largest_prime, 0xFF);
    primes.cross_off({untouched_bytes.data(), first_byte + 70, 70});
    EXPECT_EQ(untouched_bytes, std::vector<std::uint8_t>(70 + wheel_sieve::largest_prime, 0xFF));
}

// The wheel sieve over the search's blocks, the last cut short: each block has exactly the
// multiples of its primes from their place on crossed off, without those divisible by 3 or 5,
// whether they cross off block by block (below 2048) or a segment at a time. Primes are added
// before the first block and between blocks, from inside the next one. The blocks reach past
// segments long enough for the largest primes' cycles, which reach 65,535 bytes past a segment,
// to come round.
TEST(CrossingMethods, TheWheelSieveGivesEachBlockItsMultiples)
{
    std::vector<std::size_t> counts(18, batch_candidates);
    counts.push_back(1000);
    wheel_sieve wheel;
    std::vector<added_prime> in_use;
    candidate_range block{1000001, 0};
    const auto add = [&](std::uint32_t prime, std::uint64_t from) {
        wheel.add_sieving_prime(prime, from);
        in_use.push_back({prime, from});
    };
    add(4099, block.first);
    add(65521, block.first);
    add(4093, block.first);
    add(13, block.first + 2 * 3);
    for (std::size_t b = 0; b < counts.size(); ++b) {
        block = {block.end(), counts[b]};
        std::vector<std::uint64_t> bits(words_for_candidates(block.count), ~std::uint64_t{0});
        wheel.sieve_block(block, bits.data());
        for (std::size_t i = 0; i < block.count; ++i) {
            const std::uint64_t candidate = block.first + 2 * i;
            bool divided = false;
            for (const added_prime& p : in_use) {
                divided = divided || crosses_off(candidate, p.prime, p.from, true);
            }
            ASSERT_EQ(is_left(bits, i), !divided) << "block " << b << ", candidate " << candidate;
        }
        // Added between blocks, from inside the next one: in the segment's middle and at its start.
        const std::uint64_t next = block.end() + 2 * 37;
        if (b == 2) {
            add(8191, next);
        }
        if (b == 4) {
            add(31, next);
        }
        if (b == 8) {
            add(11, next);
            add(65519, next);
        }
    }
}
