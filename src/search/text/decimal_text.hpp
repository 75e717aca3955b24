#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Plain decimal text of a number: no sign, no leading zeros, no grouping.
// The search formats millions of numbers, so this avoids the locale-aware streams.

// Largest number of characters write_decimal produces.
inline constexpr std::size_t max_decimal_digits = 20;

// Writes the digits of value at out, which has room for max_decimal_digits, and returns the
// position just past them.
char* write_decimal(char* out, std::uint64_t value);

// Appends the digits of value to text.
void append_decimal(std::string& text, std::uint64_t value);

// The lines of the numbers first + 2i, one for each bit i set in words (bit i % 64 of
// words[i / 64]), in increasing order, each number then a line feed: the save file's text of the
// primes a block leaves as bits. The numbers are below 10^12; count is the number of bits set,
// which the caller has counted.
std::size_t odd_number_lines_length(std::span<const std::uint64_t> words, std::uint64_t first, std::size_t count);

// Writes those lines into text, which is exactly odd_number_lines_length long; nothing outside it
// is touched, so that two threads can write neighbouring pieces of one text. Consecutive numbers
// mostly share all but their last four digits: those leading digits are written out once for
// every ten thousand, and each line's last four come from one table look-up.
void write_odd_number_lines(std::span<char> text, std::span<const std::uint64_t> words, std::uint64_t first);

// Lines of fixed text and two numbers, "before" first "between" second, where both numbers mostly
// go up by small steps from one line to the next, as the progress text's prime and count do.
// The last line is kept, and the next one is a copy of it with each number's last four digits
// written over, as long as neither number leaves the ten thousand it was in.
struct two_number_lines {
    std::string before;
    std::string between;
    std::uint64_t first_base = 0; // the kept line's numbers, less their last four digits
    std::uint64_t second_base = 0;
    std::size_t first_end = 0; // just past the first number in line
    std::size_t length = 0;    // of line; 0 until a line is written
    std::string line;
};

// Bytes past the end of the last line that write_two_number_lines may overwrite.
inline constexpr std::size_t two_number_line_slack = 16;

two_number_lines start_two_number_lines(std::string_view before, std::string_view between);

// Writes a line for each number first + 2i, i a bit set in words, in increasing order, with second
// for the first line and one more for each line after it, and leaves second at the next one;
// returns the position just past the last line. The numbers are below 10^12, as for
// write_odd_number_lines.
char* write_two_number_lines(two_number_lines& lines, char* out, std::span<const std::uint64_t> words,
                             std::uint64_t first, std::uint64_t& second);
