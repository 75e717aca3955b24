#pragma once

#include <cstdint>
#include <string>

// Plain decimal text of a number: no sign, no leading zeros, no grouping.
// The search formats millions of numbers, so this avoids the locale-aware streams.

// Largest number of characters write_decimal produces.
inline constexpr std::size_t max_decimal_digits = 20;

// Writes the digits of value at out and returns the position just past them.
char* write_decimal(char* out, std::uint64_t value);

// Writes numbers that mostly share their leading digits with the one before, as the primes of a
// search and their counts do: the digits above the last four are formatted once and reused.
struct decimal_writer {
    std::uint64_t leading_value = ~std::uint64_t{0};
    char leading_digits[max_decimal_digits + 16]{};
    std::size_t leading_length = 0;
};

// Writes the digits of value at out and returns the position just past them. Up to 16 bytes
// after the digits may be overwritten.
char* write_decimal(decimal_writer& writer, char* out, std::uint64_t value);

// Appends the digits of value to text.
void append_decimal(std::string& text, std::uint64_t value);
