/*
 * Checks how one typed word becomes a number or is refused, through tables pairing each word with
 * an optional. An empty optional means the whole word is refused, with no value kept from a valid
 * beginning such as the 12 of "12abc". On a mismatch the word is printed in quotes, so that an
 * empty one shows.
 */
#include "dialogue/dialogue.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

TEST(AnswerParsing, LimitIsDigitsAfterAnOptionalPlusSignWithin32Bits)
{
    // 4294967295 is 2^32 - 1, the last accepted value; one more must be refused, not wrapped to 0.
    const std::pair<std::string, std::optional<std::uint32_t>> cases[] = {
        {"0", 0U},
        {"30", 30U},
        {"0004", 4U},
        {"4294967295", 4294967295U},
        {"+5", 5U},
        {"+0", 0U},
        {"+4294967295", 4294967295U},
        {"4294967296", {}},
        {"99999999999999", {}},
        {"-1", {}},
        {"-0", {}},
        {"+", {}},
        {"++5", {}},
        {"+-5", {}},
        {"+ 5", {}},
        {"abc", {}},
        {"12abc", {}},
        {"1.5", {}},
        {"", {}},
    };
    for (const auto& [word, expected] : cases) {
        EXPECT_EQ(parse_limit(word), expected) << '"' << word << '"';
    }
}

TEST(AnswerParsing, DisplayChoiceIsASigned32BitInteger)
{
    // The lowest value is written -2147483647 - 1 because 2147483648 does not fit an int.
    const std::pair<std::string, std::optional<std::int32_t>> cases[] = {
        {"1", 1},
        {"2", 2},
        {"0", 0},
        {"-3", -3},
        {"+7", 7},
        {"-2147483648", -2147483647 - 1},
        {"2147483647", 2147483647},
        {"2147483648", {}},
        {"-2147483649", {}},
        {"abc", {}},
        {"1.5", {}},
        {"+", {}},
        {"-", {}},
        {"+-1", {}},
        {"--1", {}},
        {"", {}},
    };
    for (const auto& [word, expected] : cases) {
        EXPECT_EQ(parse_display_choice(word), expected) << '"' << word << '"';
    }
}
