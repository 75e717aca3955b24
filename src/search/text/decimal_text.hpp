#pragma once

#include "decimal_digits.hpp"
#include "progress_lines.hpp"

#include <cstddef>
#include <cstdint>
#include <span>

// The text of the numbers a block's bits stand for: the save file's lines and the progress lines.

// The lines of the numbers first + 2i, one for each bit i set in words (bit i % 64 of
// words[i / 64]), in increasing order, each number then a line feed: the save file's text of the
// primes a block leaves as bits. The numbers are below 10^12, first is odd and words fewer than
// 2^25; count is the number of bits set, which the caller has counted.
std::size_t number_lines_length(std::span<const std::uint64_t> words, std::uint64_t first, std::size_t count);

// Writes those lines into text, which is exactly number_lines_length long; nothing outside it
// is touched, so that two threads can write neighbouring pieces of one text. Consecutive numbers
// mostly share all but their last four digits: those leading digits are written out once for
// every ten thousand, and each line's last four come from one table look-up.
void write_number_lines(std::span<char> text, std::span<const std::uint64_t> words, std::uint64_t first);

// Writes a line for each number first + 2i, i a bit set in words, in increasing order, with known_count
// for the first line and one more for each line after it, and leaves known_count at the next one;
// returns the position just past the last line. The numbers are below 10^12, as for
// write_number_lines.
char* write_progress_lines(progress_lines& lines, char* out, std::span<const std::uint64_t> words, std::uint64_t first,
                           std::uint64_t& known_count);
