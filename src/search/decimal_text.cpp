#include "decimal_text.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// "00" "01" ... "99": two digits per table look-up halves the divisions.
constexpr std::array<char, 200> make_digit_pairs()
{
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs[2 * i] = static_cast<char>('0' + i / 10);
        pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}

constexpr std::array<char, 200> digit_pairs = make_digit_pairs();

// "0000" "0001" ... "9999": the last four digits of a line in one look-up.
constexpr std::array<std::array<char, 4>, 10000> make_digit_fours()
{
    std::array<std::array<char, 4>, 10000> fours{};
    for (int i = 0; i < 10000; ++i) {
        fours[i] = {static_cast<char>('0' + i / 1000), static_cast<char>('0' + i / 100 % 10),
                    static_cast<char>('0' + i / 10 % 10), static_cast<char>('0' + i % 10)};
    }
    return fours;
}

constexpr std::array<std::array<char, 4>, 10000> digit_fours = make_digit_fours();

constexpr std::array<std::uint64_t, 20> make_powers_of_ten()
{
    std::array<std::uint64_t, 20> powers{};
    std::uint64_t power = 1;
    for (std::uint64_t& entry : powers) {
        entry = power;
        power *= 10;
    }
    return powers;
}

constexpr std::array<std::uint64_t, 20> powers_of_ten = make_powers_of_ten();

unsigned decimal_length(std::uint64_t value)
{
    unsigned length = 1;
    while (length < powers_of_ten.size() && value >= powers_of_ten[length]) {
        ++length;
    }
    return length;
}

} // namespace

char* write_decimal(char* out, std::uint64_t value)
{
    char* const end = out + decimal_length(value);
    char* position = end;
    while (value >= 100) {
        const auto pair = static_cast<unsigned>(value % 100) * 2;
        value /= 100;
        position -= 2;
        std::memcpy(position, &digit_pairs[pair], 2);
    }
    if (value >= 10) {
        std::memcpy(position - 2, &digit_pairs[static_cast<unsigned>(value) * 2], 2);
    } else {
        position[-1] = static_cast<char>('0' + value);
    }
    return end;
}

void append_decimal(std::string& text, std::uint64_t value)
{
    char digits[max_decimal_digits];
    text.append(digits, write_decimal(digits, value));
}

namespace {

// Bits set in words from bit from on.
std::size_t bits_from(std::span<const std::uint64_t> words, std::uint64_t from)
{
    std::size_t bits = 0;
    for (std::size_t word = static_cast<std::size_t>(from / 64); word < words.size(); ++word) {
        const std::uint64_t standing = word == from / 64 ? words[word] >> (from % 64) : words[word];
        bits += static_cast<std::size_t>(std::popcount(standing));
    }
    return bits;
}

// No number is this close to the first base: the first line sets one.
constexpr std::uint64_t no_base = std::uint64_t{1} << 63;

} // namespace

std::size_t odd_number_lines_length(std::span<const std::uint64_t> words, std::uint64_t first, std::size_t count)
{
    if (words.empty()) {
        return 0;
    }
    const std::uint64_t last = first + 128 * std::uint64_t{words.size()} - 2; // what the last bit stands for
    const unsigned first_length = decimal_length(first);
    std::size_t length = count * (first_length + 1);
    // Each power of ten among the numbers lengthens the lines from it on by a digit.
    for (unsigned digits = first_length; digits < powers_of_ten.size() && powers_of_ten[digits] <= last; ++digits) {
        length += bits_from(words, (powers_of_ten[digits] - first + 1) / 2);
    }
    return length;
}

namespace {

// The lines are written a group of words at a time: first the group's numbers are taken out of
// its bits, then their lines written, so that each of the two loops runs a count the branch
// predictor can follow, where a loop over each word's bits would miss once a word.
constexpr std::size_t group_words = 16;

// The last lines of a text are put together apart and copied at their exact length: a line is
// written with two 8-byte stores that reach up to 14 bytes from its start.
constexpr std::size_t store_reach = 16;

// The numbers from base to base + 9999 share their leading digits, kept in one word: at most 8 of
// them while the numbers are below 10^12.
struct shared_digits {
    std::uint64_t base = no_base;
    std::uint64_t leading = 0;
    std::size_t length = 0;
};

// Writes the line of value at out (a line feed after its digits) and returns its length; up to
// store_reach bytes from out may be written.
inline std::size_t write_line(char* out, shared_digits& shared, std::uint64_t value)
{
    if (value - shared.base >= 10000) [[unlikely]] {
        if (value < 10000) {
            char* const end = write_decimal(out, value);
            *end = '\n';
            return static_cast<std::size_t>(end + 1 - out);
        }
        shared.base = value - value % 10000;
        char leading_text[max_decimal_digits]{};
        shared.length = static_cast<std::size_t>(write_decimal(leading_text, value / 10000) - leading_text);
        std::memcpy(&shared.leading, leading_text, sizeof shared.leading);
    }
    std::memcpy(out, &shared.leading, sizeof shared.leading);
    std::uint64_t tail = 0;
    std::memcpy(&tail, digit_fours[value - shared.base].data(), 4);
    tail |= std::uint64_t{'\n'} << 32;
    std::memcpy(out + shared.length, &tail, sizeof tail);
    return shared.length + 5;
}

// The bits set in a group of words, as their places from the group's first bit (under 1024), with
// room for the stores that go past the last: each word's first eight places in the portable way, 32
// with the compress instruction.
using group_places = std::array<std::uint16_t, group_words * 64 + 32>;

inline std::size_t take_places(group_places& places, std::span<const std::uint64_t> group)
{
    std::size_t count = 0;
    for (std::size_t word = 0; word < group.size(); ++word) {
        std::uint64_t bits = group[word];
        const auto standing = static_cast<std::size_t>(__builtin_popcountll(bits));
        const auto word_place = static_cast<std::uint16_t>(64 * word);
        // Without a branch each: once bits runs out, the top bit keeps the count of zeros defined.
        for (std::size_t k = 0; k < 8; ++k) {
            places[count + k] = static_cast<std::uint16_t>(word_place + __builtin_ctzll(bits | std::uint64_t{1} << 63));
            bits &= bits - 1;
        }
        for (std::size_t k = 8; k < standing; ++k) {
            places[count + k] = static_cast<std::uint16_t>(word_place + __builtin_ctzll(bits));
            bits &= bits - 1;
        }
        count += standing;
    }
    return count;
}

#if defined(__x86_64__)
// Where the processor has it, the compress instruction takes out the places of half a word's bits
// at once, with no loop over them at all.
__attribute__((target("avx512f,avx512bw,avx512vbmi2,popcnt"))) std::size_t
take_places_compressed(group_places& places, std::span<const std::uint64_t> group)
{
    __m512i low = _mm512_set_epi16(31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11,
                                   10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    __m512i high = _mm512_add_epi16(low, _mm512_set1_epi16(32));
    const __m512i next_word = _mm512_set1_epi16(64);
    std::size_t count = 0;
    for (const std::uint64_t bits : group) {
        const auto low_bits = static_cast<__mmask32>(bits);
        const auto high_bits = static_cast<__mmask32>(bits >> 32);
        _mm512_storeu_si512(places.data() + count, _mm512_maskz_compress_epi16(low_bits, low));
        count += static_cast<std::size_t>(__builtin_popcount(low_bits));
        _mm512_storeu_si512(places.data() + count, _mm512_maskz_compress_epi16(high_bits, high));
        count += static_cast<std::size_t>(__builtin_popcount(high_bits));
        low = _mm512_add_epi16(low, next_word);
        high = _mm512_add_epi16(high, next_word);
    }
    return count;
}

const bool compress_instruction = __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("avx512bw");
#endif

// Takes out the places of the bits set in the words of a group, and returns how many there are.
inline std::size_t take_group_places(group_places& places, std::span<const std::uint64_t> words, std::size_t begin)
{
    const std::span group = words.subspan(begin, std::min(group_words, words.size() - begin));
#if defined(__x86_64__)
    if (compress_instruction) {
        return take_places_compressed(places, group);
    }
#endif
    return take_places(places, group);
}

// With the processor's own instruction for counting bits where it has one. The clones are kept
// inside this file: not every compiler makes them callable from another.
__attribute__((target_clones("popcnt", "default"))) void
write_lines_of_bits(std::span<char> text, std::span<const std::uint64_t> words, std::uint64_t first)
{
    char* out = text.data();
    char* const text_end = text.data() + text.size();
    shared_digits shared;
    group_places places;
    for (std::size_t group = 0; group < words.size(); group += group_words) {
        const std::size_t count = take_group_places(places, words, group);
        const std::uint64_t group_first = first + 128 * std::uint64_t{group};
        std::size_t written = 0;
        for (; written < count && static_cast<std::size_t>(text_end - out) >= store_reach; ++written) {
            out += write_line(out, shared, group_first + 2 * std::uint64_t{places[written]});
        }
        for (; written < count; ++written) {
            char line[store_reach + max_decimal_digits];
            const std::size_t length = write_line(line, shared, group_first + 2 * std::uint64_t{places[written]});
            std::memcpy(out, line, length);
            out += length;
        }
    }
}

} // namespace

void write_odd_number_lines(std::span<char> text, std::span<const std::uint64_t> words, std::uint64_t first)
{
    write_lines_of_bits(text, words, first);
}

two_number_lines start_two_number_lines(std::string_view before, std::string_view between)
{
    two_number_lines lines{std::string(before), std::string(between), no_base, no_base, 0, 0, {}};
    // Read 16 bytes at a time, up to 15 bytes past the longest line.
    lines.line.resize(before.size() + between.size() + 2 * max_decimal_digits + two_number_line_slack);
    return lines;
}

namespace {

inline char* write_one_two_number_line(two_number_lines& lines, char* out, std::uint64_t first, std::uint64_t second)
{
    char* const line = lines.line.data();
    if (first - lines.first_base >= 10000 || second - lines.second_base >= 10000) [[unlikely]] {
        char* end = std::copy(lines.before.begin(), lines.before.end(), line);
        end = write_decimal(end, first);
        lines.first_end = static_cast<std::size_t>(end - line);
        end = std::copy(lines.between.begin(), lines.between.end(), end);
        end = write_decimal(end, second);
        lines.length = static_cast<std::size_t>(end - line);
        // Below 10000 a number has fewer than four digits to write over: its lines are made whole.
        lines.first_base = first >= 10000 ? first - first % 10000 : no_base;
        lines.second_base = second >= 10000 ? second - second % 10000 : no_base;
        std::memcpy(out, line, lines.length);
        return out + lines.length;
    }
    // Copied 16 bytes at a time, faster than a copy of the exact length; the digits are written
    // over the copy, not the kept line, since reading back what was just written would stall the
    // processor.
    for (std::size_t copied = 0; copied < lines.length; copied += two_number_line_slack) {
        std::memcpy(out + copied, line + copied, two_number_line_slack);
    }
    std::memcpy(out + lines.first_end - 4, digit_fours[first - lines.first_base].data(), 4);
    std::memcpy(out + lines.length - 4, digit_fours[second - lines.second_base].data(), 4);
    return out + lines.length;
}

__attribute__((target_clones("popcnt", "default"))) char*
write_two_number_lines_of_bits(two_number_lines& lines, char* out, std::span<const std::uint64_t> words,
                               std::uint64_t first, std::uint64_t& second)
{
    group_places places;
    for (std::size_t group = 0; group < words.size(); group += group_words) {
        const std::size_t count = take_group_places(places, words, group);
        const std::uint64_t group_first = first + 128 * std::uint64_t{group};
        for (std::size_t written = 0; written < count; ++written) {
            out = write_one_two_number_line(lines, out, group_first + 2 * std::uint64_t{places[written]}, second++);
        }
    }
    return out;
}

} // namespace

char* write_two_number_line(two_number_lines& lines, char* out, std::uint64_t first, std::uint64_t second)
{
    return write_one_two_number_line(lines, out, first, second);
}

char* write_two_number_lines(two_number_lines& lines, char* out, std::span<const std::uint64_t> words,
                             std::uint64_t first, std::uint64_t& second)
{
    return write_two_number_lines_of_bits(lines, out, words, first, second);
}
