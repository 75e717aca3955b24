#include "save_file_parser.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

constexpr std::uint64_t every_byte(std::uint8_t byte)
{
    return 0x0101010101010101ULL * byte;
}

// Eight bytes as a word whose low byte is the first, whatever the processor's byte order: the
// rules below find digits and take their values from the low byte up.
std::uint64_t load_eight(const char* bytes)
{
    std::uint64_t word;
    std::memcpy(&word, bytes, 8);
    if constexpr (std::endian::native == std::endian::big) {
        word = __builtin_bswap64(word);
    }
    return word;
}

// A byte of the result is not 0 where the byte of word, first byte first, is not a decimal digit.
// A byte is a digit when its high half is 3 and adding 6 to its low half does not carry; a carry
// out of a non-digit byte only disturbs the bytes after it.
std::uint64_t not_digits(std::uint64_t word)
{
    const std::uint64_t high_halves = every_byte(0xF0);
    return ((word & high_halves) ^ every_byte(0x30)) | (((word + every_byte(0x06)) & high_halves) ^ every_byte(0x30));
}

// How many of the eight bytes of word, first byte first, are decimal digits before the first
// byte that is not.
unsigned leading_digit_count(std::uint64_t word)
{
    // No byte found counts 64 zeros: all eight are digits.
    return static_cast<unsigned>(std::countr_zero(not_digits(word))) / 8;
}

// The first count bytes of a word, 0 to 8.
std::uint64_t first_bytes(unsigned count)
{
    return count >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * count)) - 1;
}

// The value of the eight digits of word, first byte first: neighbouring digits are paired,
// then the pairs, then the fours, with three multiplications in all.
std::uint64_t eight_digits_value(std::uint64_t word)
{
    word -= every_byte('0');
    word = (word * 10 + (word >> 8)) & 0x00FF00FF00FF00FFULL;
    word = (word * 100 + (word >> 16)) & 0x0000FFFF0000FFFFULL;
    return (word * 10000 + (word >> 32)) & 0xFFFFFFFFULL;
}

// The value of the count (1 to 10) decimal digits at digits.
std::uint64_t digits_value(const char* digits, unsigned count)
{
    if (count > 8) {
        const unsigned leading = count - 8;
        std::uint64_t value = static_cast<std::uint64_t>(digits[0] - '0');
        if (leading == 2) {
            value = value * 10 + static_cast<std::uint64_t>(digits[1] - '0');
        }
        return value * 100000000 + eight_digits_value(load_eight(digits + leading));
    }
    // The digits move to the end of the word, behind zeros.
    const unsigned zeros = 8 * (8 - count);
    const std::uint64_t word = (load_eight(digits) << zeros) | (every_byte('0') & ~(~std::uint64_t{0} << zeros));
    return eight_digits_value(word);
}

void end_complete_line(save_text_reader& reader, prime_list& primes)
{
    const line_scan& line = reader.current_line;
    reader.summary.has_non_blank_line |= line.non_blank;
    const std::optional<std::uint32_t> number = scanned_number(line);
    if (!number) {
        ++reader.summary.ignored_lines;
    } else if (*number != 0) {
        primes.append(*number);
    }
    ++reader.lines;
    reader.current_line = line_scan{};
}

// Takes the current line, which holds the file's first zero byte, and all after it as lost.
void stop_at_zero_byte(save_text_reader& reader)
{
    reader.summary.zero_byte_line = reader.lines + 1;
    reader.summary.cut_offset = reader.current_line_start;
    reader.current_line = line_scan{};
}

// Numbers gathered before they join the list, so that the loop that reads them keeps the place
// it writes to in a register: the list's own end could be changed by any byte written.
constexpr std::size_t gathered_numbers = 1024;

// The lines that are a number alone, of digit_count (1 to 10) digits: a line is checked without
// first finding its end, so that where the next line starts never waits on the bytes read.
struct plain_line_shape {
    unsigned digit_count;
    std::uint64_t first_word_digits;  // the bytes of the first eight that must be digits
    std::uint64_t second_word_digits; // the same, of the next eight

    explicit plain_line_shape(unsigned count)
        : digit_count(count), first_word_digits(first_bytes(count)),
          second_word_digits(count > 8 ? first_bytes(count - 8) : 0)
    {
    }

    // Whether the line at position, with at least 16 bytes from there on, has this shape.
    bool fits(const char* position) const
    {
        const std::uint64_t wrong = (not_digits(load_eight(position)) & first_word_digits)
            | (not_digits(load_eight(position + 8)) & second_word_digits);
        return wrong == 0 && position[digit_count] == '\n';
    }
};

// The digits of the line at position, which has at least 16 bytes from there on, when it is 1 to
// 10 digits and its line end; 0 when it is another kind of line.
unsigned plain_line_digits(const char* position)
{
    unsigned count = leading_digit_count(load_eight(position));
    if (count == 8) {
        count += leading_digit_count(load_eight(position + 8));
    }
    return count == 0 || count > 10 || position[count] != '\n' ? 0 : count;
}

// Where a run of lines that are a number alone ends, and how many lines it holds. Every byte of
// such lines is checked to be a digit or their line end: none holds a zero byte.
struct plain_lines {
    const char* end;
    std::uint64_t count;
};

// Reads the lines from position on that are a number alone, eight bytes at a time and without
// the general rules, up to where the first other line starts. Primes of the same size come in
// long runs: each line is first taken to be as long as the one before.
plain_lines read_plain_lines(const char* position, const char* end, prime_list& primes)
{
    std::uint32_t gathered[gathered_numbers];
    std::size_t count_gathered = 0;
    const auto gather = [&](std::uint64_t value) {
        gathered[count_gathered] = static_cast<std::uint32_t>(value);
        count_gathered += value != 0;
        if (count_gathered == gathered_numbers) {
            primes.append(std::span<const std::uint32_t>(gathered, count_gathered));
            count_gathered = 0;
        }
    };
    std::uint64_t lines = 0;
    while (end - position >= 16) {
        const unsigned count = plain_line_digits(position);
        if (count == 0) {
            break;
        }
        const plain_line_shape shape(count);
        const char* const run_start = position;
        std::uint64_t value = digits_value(position, count);
        while (value <= last_32_bit_number) {
            gather(value);
            position += count + 1;
            if (end - position < 16 || !shape.fits(position)) {
                break;
            }
            value = digits_value(position, count);
        }
        lines += static_cast<std::uint64_t>(position - run_start) / (count + 1);
        if (value > last_32_bit_number) {
            break;
        }
    }
    primes.append(std::span<const std::uint32_t>(gathered, count_gathered));
    return {position, lines};
}

// Eight lines of one length, each a number of digit_count digits and its line end, checked a word
// at a time: lines of n bytes take n words. The most common lines of a save file are checked this
// way where only their count is wanted, three times fewer instructions than line by line.
struct plain_line_chunk {
    static constexpr unsigned lines = 8;
    unsigned words = 0;
    // What each byte of the chunk is compared to: '0' for a digit, the line end for the line end.
    std::uint64_t expected[11] = {};
    // Added to each byte's difference from what is expected: the sum reaches 128, its high bit,
    // past the most that byte allows: 9 for a digit, 3 for the first of ten digits (a number of ten
    // digits that starts with 4 or more may not fit in 32 bits), 0 for the line end.
    std::uint64_t allowance[11] = {};
    // The high bit of each line's first byte, which must not be 0: a line of zeros holds no number.
    std::uint64_t first_digits[11] = {};

    constexpr explicit plain_line_chunk(unsigned digit_count) : words(digit_count + 1)
    {
        for (unsigned at = 0; at != lines * words; ++at) {
            const unsigned place = at % words;
            const unsigned shift = 8 * (at % 8);
            const bool line_end = place == digit_count;
            const std::uint64_t largest = line_end ? 0 : place == 0 && digit_count == 10 ? 3 : 9;
            expected[at / 8] |= std::uint64_t{line_end ? std::uint8_t{'\n'} : std::uint8_t{'0'}} << shift;
            allowance[at / 8] |= (0x80 - 1 - largest) << shift;
            first_digits[at / 8] |= std::uint64_t{place == 0 ? 0x80U : 0U} << shift;
        }
    }

    std::size_t size() const { return std::size_t{8} * words; }

    // Whether the size() bytes at position are eight such lines, each surely a number that fits in
    // 32 bits and is not 0.
    bool fits(const char* position) const
    {
        std::uint64_t over = 0;
        std::uint64_t zero_first = 0;
        for (unsigned word = 0; word != words; ++word) {
            // A byte with its own high bit set is over whatever its carry does to the next.
            const std::uint64_t difference = load_eight(position + 8 * std::size_t{word}) ^ expected[word];
            over |= difference | (difference + allowance[word]);
            zero_first |= ~(difference + every_byte(0x7F)) & first_digits[word];
        }
        return ((over & every_byte(0x80)) | zero_first) == 0;
    }
};

// The chunks of lines of 1 to 10 digits.
constexpr plain_line_chunk plain_line_chunks[] = {
    plain_line_chunk(1), plain_line_chunk(2), plain_line_chunk(3), plain_line_chunk(4), plain_line_chunk(5),
    plain_line_chunk(6), plain_line_chunk(7), plain_line_chunk(8), plain_line_chunk(9), plain_line_chunk(10),
};

// As read_plain_lines, once the list keeps no more entries: only how many numbers the lines hold
// and the last of them are wanted, so a line's value is worked out only where its first digit
// cannot tell that it is neither 0 nor past 32 bits.
plain_lines count_plain_lines(const char* position, const char* end, prime_list& primes)
{
    std::uint64_t counted = 0;
    // Lines of 0: with the numbers counted, all the lines read, at no cost to the others.
    std::uint64_t zero_lines = 0;
    const char* last_counted = nullptr;
    unsigned last_counted_digits = 0;
    bool too_large = false;
    while (!too_large && end - position >= 16) {
        const unsigned count = plain_line_digits(position);
        if (count == 0) {
            break;
        }
        const plain_line_shape shape(count);
        // count is 1 to 10 here, which some builds of GCC cannot tell (-Warray-bounds).
        const plain_line_chunk& chunk = plain_line_chunks[std::min(count, 10U) - 1];
        // Below ten digits every number fits in 32 bits; of ten, those below 4000000000 do.
        const char surely_fitting = count < 10 ? '9' : '3';
        // Lines read one by one before the next chunk is tried, once one did not fit.
        unsigned lines_before_chunk = 0;
        for (;;) {
            if (lines_before_chunk == 0 && static_cast<std::size_t>(end - position) >= chunk.size() + 16) {
                if (chunk.fits(position)) {
                    counted += plain_line_chunk::lines;
                    last_counted = position + (plain_line_chunk::lines - 1) * (count + 1);
                    last_counted_digits = count;
                    position += chunk.size();
                    if (!shape.fits(position)) {
                        break;
                    }
                    continue;
                }
                lines_before_chunk = plain_line_chunk::lines;
            }
            lines_before_chunk -= lines_before_chunk != 0;
            const char first = position[0];
            if (first != '0' && first <= surely_fitting) {
                ++counted;
                last_counted = position;
                last_counted_digits = count;
            } else if (const std::uint64_t value = digits_value(position, count); value > last_32_bit_number) {
                too_large = true;
                break;
            } else if (value != 0) {
                ++counted;
                last_counted = position;
                last_counted_digits = count;
            } else {
                ++zero_lines;
            }
            position += count + 1;
            if (end - position < 16 || !shape.fits(position)) {
                break;
            }
        }
    }
    if (counted != 0) {
        primes.append_past_kept(counted, static_cast<std::uint32_t>(digits_value(last_counted, last_counted_digits)));
    }
    return {position, counted + zero_lines};
}

} // namespace

void scan_line_text(line_scan& scan, std::string_view text)
{
    using shape = line_scan::written_shape;
    // A zero byte is no blank, sign or digit: met in any other phase, it starts the rest, whose
    // bytes are searched for one all at once.
    for (std::size_t at = 0; at != text.size(); ++at) {
        const char c = text[at];
        switch (scan.where) {
        case line_scan::phase::blanks:
            if (is_blank(c)) {
                scan.shape = shape::other;
                break;
            }
            scan.non_blank = true;
            if (c == '+') {
                scan.where = line_scan::phase::sign;
                scan.shape = shape::other;
                break;
            }
            [[fallthrough]];
        case line_scan::phase::sign:
            if (is_digit(c)) {
                scan.where = line_scan::phase::digits;
                scan.has_digits = true;
                scan.value = static_cast<std::uint64_t>(c - '0');
            } else {
                scan.where = line_scan::phase::rest;
                scan.shape = shape::other;
                if (c == '\0') {
                    scan.zero_byte = true;
                }
            }
            break;
        case line_scan::phase::digits:
            if (!is_digit(c)) {
                scan.where = line_scan::phase::rest;
                scan.shape = c == '\r' && scan.shape == shape::digits ? shape::digits_and_return : shape::other;
                if (c == '\0') {
                    scan.zero_byte = true;
                }
            } else if (!scan.too_large) {
                scan.value = scan.value * 10 + static_cast<std::uint64_t>(c - '0');
                scan.too_large = scan.value > last_32_bit_number;
            }
            break;
        case line_scan::phase::rest:
            // Nothing after the digits counts, but whether the line could be one of the program's,
            // and whether it holds a zero byte.
            scan.shape = shape::other;
            if (text.find('\0', at) != std::string_view::npos) {
                scan.zero_byte = true;
            }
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

void read_save_text(save_text_reader& reader, std::string_view block, prime_list& primes)
{
    if (stopped_at_zero_byte(reader)) {
        return;
    }
    const char* position = block.data();
    const char* const end = position + block.size();
    while (position != end) {
        if (reader.offset == reader.current_line_start) {
            // Nearly every line is a number alone.
            const plain_lines plain = primes.keeps_more() ? read_plain_lines(position, end, primes)
                                                          : count_plain_lines(position, end, primes);
            if (plain.end != position) {
                reader.summary.has_non_blank_line = true;
                reader.offset += static_cast<std::uint64_t>(plain.end - position);
                reader.current_line_start = reader.offset;
                reader.lines += plain.count;
                position = plain.end;
                if (position == end) {
                    return;
                }
            }
        }
        const auto* line_end =
            static_cast<const char*>(std::memchr(position, '\n', static_cast<std::size_t>(end - position)));
        const char* const text_end = line_end ? line_end : end;
        const auto text_size = static_cast<std::size_t>(text_end - position);
        scan_line_text(reader.current_line, std::string_view(position, text_size));
        // Only here can a zero byte be met: lines read as a number alone hold none.
        if (reader.current_line.zero_byte) {
            stop_at_zero_byte(reader);
            return;
        }
        reader.offset += text_size;
        if (!line_end) {
            return;
        }
        end_complete_line(reader, primes);
        reader.offset += 1;
        reader.current_line_start = reader.offset;
        position = line_end + 1;
    }
}

void add_lines_read_apart(save_text_reader& reader, const save_text_reader& apart)
{
    if (stopped_at_zero_byte(apart)) {
        reader.summary.zero_byte_line = reader.lines + *apart.summary.zero_byte_line;
        reader.summary.cut_offset = reader.offset + *apart.summary.cut_offset;
    }
    reader.lines += apart.lines;
    reader.offset += apart.offset;
    reader.current_line_start = reader.offset;
    reader.summary.ignored_lines += apart.summary.ignored_lines;
    reader.summary.has_non_blank_line |= apart.summary.has_non_blank_line;
}

load_summary finish_save_text(save_text_reader& reader, prime_list& primes)
{
    if (!stopped_at_zero_byte(reader) && reader.offset != reader.current_line_start) {
        const line_scan& line = reader.current_line;
        reader.summary.has_non_blank_line |= line.non_blank;
        const std::optional<std::uint32_t> number = scanned_number(line);
        if (line.shape == line_scan::written_shape::other) {
            // Not what a write of the program's can leave: someone's text, kept and read as a whole line.
            end_complete_line(reader, primes);
            reader.summary.last_line_feed_missing = true;
        } else if (number && *number != 0 && (primes.empty() || *number > primes.back())) {
            primes.append(*number);
            reader.summary.last_line_feed_missing = true;
        } else {
            reader.summary.cut_offset = reader.current_line_start;
        }
        reader.current_line = line_scan{};
        reader.current_line_start = reader.offset;
    }
    return reader.summary;
}
