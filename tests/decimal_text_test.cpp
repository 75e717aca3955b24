#include "search/decimal_text.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

const std::vector<std::uint64_t> values_of_every_length = {
    0ULL,          1ULL,          9ULL,          10ULL,         99ULL,         100ULL,
    101ULL,        999ULL,        1000ULL,       9999ULL,       10000ULL,      10001ULL,
    65537ULL,      99991ULL,      100003ULL,     999999937ULL,  1000000007ULL, 4294967291ULL,
    4294967295ULL, 4294967296ULL, 18446744073709551615ULL,
};

} // namespace

TEST(DecimalText, MatchesStandardFormattingAtEveryLength)
{
    for (const std::uint64_t value : values_of_every_length) {
        std::string text = "x";
        append_decimal(text, value);
        EXPECT_EQ(text.substr(1), std::to_string(value));
        EXPECT_EQ(text.front(), 'x');
    }
}

TEST(DecimalText, WriterCarryingTheLastNumberForwardMatchesInAnyOrder)
{
    std::vector<std::uint64_t> values = values_of_every_length;
    for (std::uint64_t value = 99990; value < 100020; value += 3) {
        values.push_back(value);
    }
    values.insert(values.end(), {123450000ULL, 123459999ULL, 123460000ULL, 123450001ULL, 7ULL, 123450001ULL});
    decimal_writer writer;
    for (const std::uint64_t value : values) {
        char text[max_decimal_digits + 32];
        const char* const end = write_decimal(writer, text, value);
        EXPECT_EQ(std::string(text, static_cast<std::size_t>(end - text)), std::to_string(value));
    }
}

TEST(DecimalText, WriterMatchesOnRandomWalksAcrossEveryLength)
{
    std::mt19937_64 random(7);
    decimal_writer writer;
    for (std::uint64_t power = 1; power <= 1000000000000000000ULL; power *= 10) {
        // Small steps up, as a search makes, then now and again a leap or a step back.
        std::uint64_t value = power > 5000 ? power - 5000 : 0;
        for (int step = 0; step < 3000; ++step) {
            const std::uint64_t roll = random() % 100;
            if (roll == 0 && value > 20000) {
                value -= random() % 20000;
            } else {
                value += roll == 1 ? random() % 20000 : random() % 40;
            }
            char text[max_decimal_digits + 32];
            const char* const end = write_decimal(writer, text, value);
            ASSERT_EQ(std::string(text, static_cast<std::size_t>(end - text)), std::to_string(value));
        }
    }
    char text[max_decimal_digits + 32];
    const char* const end = write_decimal(writer, text, 18446744073709551615ULL);
    EXPECT_EQ(std::string(text, static_cast<std::size_t>(end - text)), "18446744073709551615");
}

TEST(DecimalText, LinesMatchOnRandomWalksAcrossEveryLength)
{
    std::mt19937_64 random(9);
    std::vector<std::uint32_t> numbers = {0, 9, 10, 9999, 10000, 10001, 19999, 20000, 7, 4294967295U, 4294967291U, 99990000U};
    for (std::uint64_t power = 1; power <= 1000000000ULL; power *= 10) {
        // Small steps up, as a search makes, then now and again a leap or a step back.
        std::uint64_t value = power > 5000 ? power - 5000 : 0;
        for (int step = 0; step < 3000 && value <= 4294967295ULL; ++step) {
            numbers.push_back(static_cast<std::uint32_t>(value));
            const std::uint64_t roll = random() % 100;
            if (roll == 0 && value > 20000) {
                value -= random() % 20000;
            } else {
                value += roll == 1 ? random() % 20000 : random() % 40;
            }
        }
    }
    std::string expected;
    for (const std::uint32_t number : numbers) {
        expected += std::to_string(number) + '\n';
    }
    std::string text(expected.size() + 8, 'x');
    const char* const end = write_decimal_lines(text.data(), numbers);
    EXPECT_EQ(std::string(text.data(), static_cast<std::size_t>(end - text.data())), expected);
    EXPECT_EQ(write_decimal_lines(text.data(), {}), text.data());
}
