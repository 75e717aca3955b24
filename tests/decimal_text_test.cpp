#include "decimal_text.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

TEST(DecimalText, MatchesStandardFormattingAtEveryLength)
{
    for (const std::uint64_t value : {0ULL, 1ULL, 9ULL, 10ULL, 99ULL, 100ULL, 101ULL, 999ULL, 1000ULL, 65537ULL,
                                      999999937ULL, 1000000007ULL, 4294967291ULL, 4294967295ULL, 4294967296ULL,
                                      18446744073709551615ULL}) {
        std::string text = "x";
        append_decimal(text, value);
        EXPECT_EQ(text, "x" + std::to_string(value));
    }
}
