#pragma once

#include <cstdint>
#include <string>

// Plain decimal text of a number: no sign, no leading zeros, no grouping.
// The search formats millions of numbers, so this avoids the locale-aware streams.

// Largest number of characters write_decimal produces.
inline constexpr std::size_t max_decimal_digits = 20;

// Writes the digits of value at out and returns the position just past them.
char* write_decimal(char* out, std::uint64_t value);

// Appends the digits of value to text.
void append_decimal(std::string& text, std::uint64_t value);
