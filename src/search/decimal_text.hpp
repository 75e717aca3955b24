#pragma once

#include <cstdint>
#include <span>
#include <string>

// Plain decimal text of a number: no sign, no leading zeros, no grouping.
// The search formats millions of numbers, so this avoids the locale-aware streams.

// Largest number of characters write_decimal produces.
inline constexpr std::size_t max_decimal_digits = 20;

// Writes the digits of value at out and returns the position just past them.
char* write_decimal(char* out, std::uint64_t value);

// Writes numbers that mostly come in increasing order with small steps, as the primes of a
// search and their counts do: the text of the last number is kept, and the next one is that
// text with the step added to its last four digits, unless the step carries past them.
struct decimal_writer {
    std::uint64_t value = 0; // the last number written, when text_length is not 0
    unsigned last_four = 0;  // its last four digits
    std::size_t text_length = 0;
    char text[max_decimal_digits + 16]{};
};

// Writes the digits of value at out and returns the position just past them. Up to 16 bytes
// after the digits may be overwritten.
char* write_decimal(decimal_writer& writer, char* out, std::uint64_t value);

// Writes each number, then a line feed, at out and returns the position just past the last line.
// Made for the primes of a batch, which increase by small steps: the leading digits they share
// are written once, and each number's last four digits come from two table look-ups. Up to 8
// bytes after the last line may be overwritten.
char* write_decimal_lines(char* out, std::span<const std::uint32_t> numbers);

// Appends the digits of value to text.
void append_decimal(std::string& text, std::uint64_t value);
