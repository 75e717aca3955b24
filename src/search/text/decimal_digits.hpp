#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// Plain decimal text of a number: no sign, no leading zeros, no grouping.
// The search formats millions of numbers, so this avoids the locale-aware streams.

// Largest number of characters write_decimal produces.
inline constexpr std::size_t max_decimal_digits = 20;

// Writes the digits of value at out, which has room for max_decimal_digits, and returns the
// position just past them.
char* write_decimal(char* out, std::uint64_t value);

// Appends the digits of value to text.
void append_decimal(std::string& text, std::uint64_t value);

// "0000" "0001" ... "9999": the last four digits of a line in one look-up.
constexpr std::array<std::array<char, 4>, 10000> make_digit_fours()
{
    std::array<std::array<char, 4>, 10000> fours{};
    for (int i = 0; i < 10000; ++i) {
        fours[static_cast<std::size_t>(i)] = {static_cast<char>('0' + i / 1000), static_cast<char>('0' + i / 100 % 10),
                                              static_cast<char>('0' + i / 10 % 10), static_cast<char>('0' + i % 10)};
    }
    return fours;
}

inline constexpr std::array<std::array<char, 4>, 10000> digit_fours = make_digit_fours();

// Lines whose numbers share all but their last four digits with the line before keep those leading
// digits with the ten thousand they start, their base. No number is this close to the first base:
// the first line sets one.
inline constexpr std::uint64_t no_base = std::uint64_t{1} << 63;
