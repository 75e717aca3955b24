#pragma once

#include "prime_list.hpp"

#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>

// Reading numbers back from the text of a save file. Pure functions over bytes, so that the
// loader can read the file in large blocks and still treat every line exactly as one read on
// its own would be treated.

// How far the reading of one line has gone. A line reads as a number when, after blanks
// (space, tab, vertical tab, form feed, carriage return), it starts with decimal digits whose
// value fits in 32 bits, with or without a plus sign right before them; whatever follows the
// digits is ignored. A minus sign (which would wrap to a huge number), a letter or an empty line
// gives no number.
struct line_scan {
    enum class phase : std::uint8_t { blanks, sign, digits, rest };
    // Whether the line so far could be the start of one the program writes: digits, then the
    // carriage return of a Windows line end.
    enum class written_shape : std::uint8_t { digits, digits_and_return, other };
    phase where = phase::blanks;
    written_shape shape = written_shape::digits;
    bool has_digits = false;
    bool too_large = false;
    bool non_blank = false;
    bool zero_byte = false; // anywhere in the text scanned, even after the digits
    std::uint64_t value = 0;
};

// Reads the characters of text as the continuation of the line scanned so far.
void scan_line_text(line_scan& scan, std::string_view text);

// The number the line holds, if any.
std::optional<std::uint32_t> scanned_number(const line_scan& scan);

// Parses text into value following the line rules above; true when text holds a number.
template <typename T>
bool from_string(std::string_view text, T& value)
{
    static_assert(std::is_same_v<T, std::uint32_t>, "save files hold unsigned 32-bit numbers");
    line_scan scan;
    scan_line_text(scan, text);
    const std::optional<std::uint32_t> number = scanned_number(scan);
    if (number) {
        value = *number;
    }
    return number.has_value();
}

// What the reading of a whole save file found besides the numbers themselves.
struct load_summary {
    // Lines that hold no valid number (empty, blank, text, a sign, too large): skipped.
    std::uint64_t ignored_lines = 0;
    // True once any line holds something other than blanks (a 0 line counts).
    bool has_non_blank_line = false;
    // The last line has no line end, and is kept: a line feed must go into the file before
    // anything is appended. Either it holds the last entry, a number greater than the one before
    // it, or the program cannot have written it (anything but digits, perhaps ended by a carriage
    // return), and it was read as any other line.
    bool last_line_feed_missing = false;
    // Where the file should be cut, the start of a line that was not loaded and of all after it:
    // either the last line, which has no line end, is digits alone (perhaps ended by a carriage
    // return) and not a number greater than the one before it, the remains of an interrupted
    // write; or the line holding the file's first zero byte (zero_byte_line).
    std::optional<std::uint64_t> cut_offset;
    // The number, counted from 1, of the line holding the file's first zero byte. The program never
    // writes one and nobody types one: it is what a power cut leaves where data did not reach the
    // disk, so that line and everything after it are taken as lost, and the reading stops there.
    std::optional<std::uint64_t> zero_byte_line;
    // The file holds more numbers than a list can be resumed from: the reading stopped there.
    bool too_many_numbers = false;
};

// Reads a save file block by block: feed every block in file order, then finish.
struct save_text_reader {
    line_scan current_line;
    std::uint64_t offset = 0;             // bytes fed so far
    std::uint64_t current_line_start = 0; // offset of the first byte of the current line
    std::uint64_t lines = 0;              // complete lines fed so far
    load_summary summary;
};

// Appends to primes the number of every complete line of block, skipping lines with no
// valid number and lines holding 0. Once a zero byte is met, nothing more is read.
void read_save_text(save_text_reader& reader, std::string_view block, prime_list& primes);

// Whether the reader has stopped at the file's first zero byte: whatever follows is not read.
inline bool stopped_at_zero_byte(const save_text_reader& reader)
{
    return reader.summary.zero_byte_line.has_value();
}

// Accounts for lines read apart, by another reader fed only complete lines, that follow in the
// file the lines this reader has read, up to a line end: their numbers have been appended to
// the list by the caller, right after this reader's; only while this reader has not stopped at
// a zero byte. A zero byte the other reader stopped at stops this one there.
void add_lines_read_apart(save_text_reader& reader, const save_text_reader& apart);

// Deals with a last line that has no line end and returns what the reading found.
load_summary finish_save_text(save_text_reader& reader, prime_list& primes);
