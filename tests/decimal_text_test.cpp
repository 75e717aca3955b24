#include "search/text/decimal_text.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <span>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

const std::vector<std::uint64_t> values_of_every_length = {
    0ULL,      1ULL,         9ULL,          10ULL,         99ULL,         100ULL,        101ULL,
    999ULL,    1000ULL,      9999ULL,       10000ULL,      10001ULL,      65537ULL,      99991ULL,
    100003ULL, 999999937ULL, 1000000007ULL, 4294967291ULL, 4294967295ULL, 4294967296ULL, 18446744073709551615ULL,
};

TEST(DecimalText, MatchesStandardFormattingAtEveryLength)
{
    for (const std::uint64_t value : values_of_every_length) {
        std::string text = "x";
        append_decimal(text, value);
        EXPECT_EQ(text.substr(1), std::to_string(value));
        EXPECT_EQ(text.front(), 'x');
    }
}

// The lines number_lines_length and write_number_lines should give for words from first.
std::string expected_lines(const std::vector<std::uint64_t>& words, std::uint64_t first)
{
    std::string lines;
    for (std::size_t bit = 0; bit < 64 * words.size(); ++bit) {
        if ((words[bit / 64] >> (bit % 64) & 1) != 0) {
            lines += std::to_string(first + 2 * bit) + '\n';
        }
    }
    return lines;
}

std::size_t bits_set(const std::vector<std::uint64_t>& words)
{
    std::size_t bits = 0;
    for (const std::uint64_t word : words) {
        bits += static_cast<std::size_t>(std::popcount(word));
    }
    return bits;
}

// Writes the lines of words into a text of exactly their length, between guard bytes that must
// stay as they are, and checks both.
void expect_lines(const std::vector<std::uint64_t>& words, std::uint64_t first)
{
    const std::string expected = expected_lines(words, first);
    ASSERT_EQ(number_lines_length(words, first, bits_set(words)), expected.size()) << "from " << first;
    std::string text(expected.size() + 64, 'x');
    write_number_lines(std::span(text.data() + 32, expected.size()), words, first);
    EXPECT_EQ(text.substr(32, expected.size()), expected) << "from " << first;
    EXPECT_EQ(text.substr(0, 32) + text.substr(32 + expected.size()), std::string(64, 'x')) << "from " << first;
}

// The one line of prime and known_count, as the progress text writes it from a word of one bit.
std::string line_of(progress_lines& lines, std::uint64_t prime, std::uint64_t known_count)
{
    const std::uint64_t first_bit_only[] = {1};
    std::string text(lines.line_room() + progress_line_slack, '\0');
    const char* const end = write_progress_lines(lines, text.data(), first_bit_only, prime, known_count);
    return std::string(text.c_str(), end);
}

// Dense and sparse bits, from odd numbers just below each power of ten, across the thousands the
// leading digits are shared over, and near the top of 32 bits.
TEST(DecimalText, NumberLinesMatchAtEveryLengthAndDensity)
{
    std::mt19937_64 random(11);
    std::vector<std::uint64_t> firsts = {
        1, 3, 5, 9999, 10001, 4294967295ULL - 2 * 64 * 40, 999999999999ULL - 2 * 64 * 40};
    for (std::uint64_t power = 10; power <= 100000000000ULL; power *= 10) {
        if (power > 2 * 64 * 20) {
            firsts.push_back(power - 2 * 64 * 20 - 1);
        }
        firsts.push_back(power - 1);
        firsts.push_back(power + 1);
    }
    for (const std::uint64_t first : firsts) {
        for (const int density : {0, 1, 8, 32, 63, 64}) {
            for (const std::size_t length :
                 {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{17}, std::size_t{40}}) {
                std::vector<std::uint64_t> words(length);
                for (std::uint64_t& word : words) {
                    for (int bit = 0; bit < 64; ++bit) {
                        if (static_cast<int>(random() % 64) < density) {
                            word |= std::uint64_t{1} << bit;
                        }
                    }
                }
                expect_lines(words, first);
            }
        }
    }
}

// A long stretch of sparse bits, as a block of primes near the top leaves, crossing many ten
// thousands.
TEST(DecimalText, NumberLinesMatchOverManyThousands)
{
    std::mt19937_64 random(13);
    std::vector<std::uint64_t> words(300);
    for (std::uint64_t& word : words) {
        word = random() & random() & random();
    }
    expect_lines(words, 4294967295ULL - 2 * 64 * 300 + 2);
    expect_lines(words, 99999999ULL - 2 * 64 * 150);
}

// The progress text's lines, whatever steps its numbers take: forward, back, across the ten
// thousands and the powers of ten, below 10000 and at the largest numbers.
TEST(DecimalText, ProgressLinesMatchOnRandomWalks)
{
    std::mt19937_64 random(17);
    progress_lines lines("\rDernier : ", "/4294967295 - Testes : ");
    for (std::uint64_t power = 1; power <= 1000000000000000000ULL; power *= 10) {
        std::uint64_t prime = power > 5000 ? power - 5000 : 0;
        std::uint64_t known_count = power > 3000 ? power - 3000 : 0;
        for (int step = 0; step < 3000; ++step) {
            const std::uint64_t roll = random() % 100;
            if (roll == 0 && prime > 20000) {
                prime -= random() % 20000;
            } else {
                prime += roll == 1 ? random() % 20000 : random() % 40;
            }
            known_count += roll == 2 ? random() % 20000 : 1;
            ASSERT_EQ(line_of(lines, prime, known_count),
                      "\rDernier : " + std::to_string(prime) + "/4294967295 - Testes : " + std::to_string(known_count));
        }
    }
    EXPECT_EQ(line_of(lines, 18446744073709551615ULL, 7), "\rDernier : 18446744073709551615/4294967295 - Testes : 7");
}

// The progress lines of the numbers bits stand for, the count going up by one a line, as the
// recorder writes them from a batch's bits.
TEST(DecimalText, ProgressLinesFromBitsMatchLineByLine)
{
    std::mt19937_64 random(19);
    for (const std::uint64_t first : {5ULL, 9001ULL, 99999ULL - 2 * 64 * 20, 4294967295ULL - 2 * 64 * 40}) {
        std::vector<std::uint64_t> words(40);
        for (std::uint64_t& word : words) {
            word = random() & random();
        }
        progress_lines lines("\rP : ", " - T : ");
        std::uint64_t expected_count = 9990;
        std::string expected;
        for (std::size_t bit = 0; bit < 64 * words.size(); ++bit) {
            if ((words[bit / 64] >> (bit % 64) & 1) != 0) {
                expected += "\rP : " + std::to_string(first + 2 * bit) + " - T : " + std::to_string(expected_count++);
            }
        }
        std::string text(expected.size() + progress_line_slack, '\0');
        std::uint64_t known_count = 9990;
        const char* const end = write_progress_lines(lines, text.data(), words, first, known_count);
        EXPECT_EQ(std::string_view(text.data(), static_cast<std::size_t>(end - text.data())), expected)
            << "from " << first;
        EXPECT_EQ(known_count, expected_count);
    }
}

} // namespace
