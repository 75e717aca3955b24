/*
 * Turns the bytes of a save file, fed in blocks that may be cut anywhere, into a list of 32-bit
 * numbers. Each line starting in a block is first tried as bare digits and a line feed; the others
 * go through scan_line_text, whose progress is kept in the reader between blocks. The reader's
 * offset equals its current_line_start exactly when no line is pending. finish_save_text comes
 * after the last block, to settle a line left without its line feed.
 */
#include "save_file_parser.hpp"

#include <cstring>
#include <limits>

namespace {

constexpr std::uint64_t largest_number = std::numeric_limits<std::uint32_t>::max();

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

void end_complete_line(save_text_reader& reader, std::vector<std::uint32_t>& prime_list)
{
    const line_scan& line = reader.current_line;
    reader.summary.has_non_blank_line |= line.non_blank;
    const std::optional<std::uint32_t> number = scanned_number(line);
    // A line holding 0 is neither counted as ignored nor appended.
    if (!number) {
        ++reader.summary.ignored_lines;
    } else if (*number != 0) {
        prime_list.push_back(*number);
    }
    reader.current_line = line_scan{};
}

} // namespace

void scan_line_text(line_scan& scan, std::string_view text)
{
    for (const char c : text) {
        switch (scan.where) {
        case line_scan::phase::blanks:
            if (is_blank(c)) {
                break;
            }
            scan.non_blank = true;
            if (c == '+') {
                scan.where = line_scan::phase::sign;
                break;
            }
            // A first character that is neither blank nor a plus is judged as the one after a plus
            // would be: a digit or nothing.
            [[fallthrough]];
        case line_scan::phase::sign:
            if (is_digit(c)) {
                scan.where = line_scan::phase::digits;
                scan.has_digits = true;
                scan.value = static_cast<std::uint64_t>(c - '0');
            } else {
                scan.where = line_scan::phase::rest;
            }
            break;
        case line_scan::phase::digits:
            if (!is_digit(c)) {
                scan.where = line_scan::phase::rest;
            } else if (!scan.too_large) {
                scan.value = scan.value * 10 + static_cast<std::uint64_t>(c - '0');
                // 4294967296 sets this. Later digits are then no longer added, so value cannot
                // overflow its 64 bits however long the line is.
                scan.too_large = scan.value > largest_number;
            }
            break;
        case line_scan::phase::rest:
            return;
        }
    }
}

std::optional<std::uint32_t> scanned_number(const line_scan& scan)
{
    if (!scan.has_digits || scan.too_large) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(scan.value);
}

void read_save_text(save_text_reader& reader, std::string_view block, std::vector<std::uint32_t>& prime_list)
{
    const char* position = block.data();
    const char* const end = position + block.size();
    while (position != end) {
        // Ten digits and their line feed take 11 bytes, so with more than 10 left the byte after
        // the digits can be read below.
        if (reader.offset == reader.current_line_start && end - position > 10) {
            // Nearly every line is a number alone: read those at once, without the general rules.
            const char* digit = position;
            std::uint64_t value = 0;
            // Characters below '0' wrap round to huge unsigned values, so one comparison rejects
            // everything but digits.
            for (unsigned d; digit - position < 10 && (d = static_cast<unsigned char>(*digit) - unsigned{'0'}) < 10; ++digit) {
                value = value * 10 + d;
            }
            // When this fails nothing has been consumed: an empty line, "12\r" or 4294967296 is
            // read again from its start by the general rules.
            if (digit != position && *digit == '\n' && value <= largest_number) {
                if (value != 0) {
                    prime_list.push_back(static_cast<std::uint32_t>(value));
                }
                reader.summary.has_non_blank_line = true;
                reader.offset += static_cast<std::uint64_t>(digit + 1 - position);
                reader.current_line_start = reader.offset;
                position = digit + 1;
                continue;
            }
        }
        const auto* line_end = static_cast<const char*>(std::memchr(position, '\n', static_cast<std::size_t>(end - position)));
        const char* const text_end = line_end ? line_end : end;
        scan_line_text(reader.current_line, std::string_view(position, static_cast<std::size_t>(text_end - position)));
        reader.offset += static_cast<std::uint64_t>(text_end - position);
        if (!line_end) {
            // The offset is now past the line's start, which keeps the next block off the quick
            // path until this line ends.
            return;
        }
        end_complete_line(reader, prime_list);
        reader.offset += 1;
        reader.current_line_start = reader.offset;
        position = line_end + 1;
    }
}

load_summary finish_save_text(save_text_reader& reader, std::vector<std::uint32_t>& prime_list)
{
    if (reader.offset != reader.current_line_start) {
        const line_scan& line = reader.current_line;
        reader.summary.has_non_blank_line |= line.non_blank;
        const std::optional<std::uint32_t> number = scanned_number(line);
        // After 101, a final "103" is kept, but a final "10" is taken as cut short and only its
        // offset is reported.
        if (number && *number != 0 && (prime_list.empty() || *number > prime_list.back())) {
            prime_list.push_back(*number);
            reader.summary.last_line_feed_missing = true;
        } else {
            reader.summary.incomplete_line_offset = reader.current_line_start;
        }
        reader.current_line = line_scan{};
        reader.current_line_start = reader.offset;
    }
    return reader.summary;
}
