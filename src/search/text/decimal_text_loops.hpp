#pragma once

// The loops that write the lines of a block's bits, which each variant of write_number_lines
// and write_progress_lines inlines, so that they are compiled for its own instructions.

#include "search/variants/candidate_bits.hpp"
#include "decimal_digits.hpp"
#include "progress_lines.hpp"
#include "search/variants/bit_count.hpp"
#include "search/variants/processor_features.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace decimal_text {

// The lines are written a group of words at a time: first the group's numbers are taken out of
// its bits, then their lines written, so that each of the two loops runs a count the branch
// predictor can follow, where a loop over each word's bits would miss once a word.
inline constexpr std::size_t group_words = 16;

// The last lines of a text are put together apart and copied at their exact length: a line is
// written with two 8-byte stores that reach up to 14 bytes from its start.
inline constexpr std::size_t store_reach = 16;

// The longest line, that of a number below 10^12: its digits, 8 shared and 4 of its own, and the
// line feed.
inline constexpr std::size_t longest_line = 13;

// The numbers from base to base + 9999 share their leading digits, kept in one word: at most 8 of
// them while the numbers are below 10^12.
struct shared_digits {
    std::uint64_t base = no_base;
    std::uint64_t leading = 0;
    std::size_t length = 0;
};

// The line feed after a line's last four digits, placed in the word that holds them as the fifth
// byte in memory, whatever the processor's byte order.
inline constexpr std::uint64_t line_feed_after_four = std::uint64_t{'\n'}
    << (std::endian::native == std::endian::little ? 32 : 24);

// Writes the line of the number from_base past shared.base (under 10000) at out, a line feed after
// its digits, and returns its length; up to store_reach bytes from out may be written.
[[gnu::always_inline]] inline std::size_t write_line(char* out, const shared_digits& shared, std::uint64_t from_base)
{
    std::memcpy(out, &shared.leading, sizeof shared.leading);
    std::uint64_t tail = 0;
    std::memcpy(&tail, digit_fours[static_cast<std::size_t>(from_base)].data(), 4);
    tail |= line_feed_after_four;
    std::memcpy(out + shared.length, &tail, sizeof tail);
    return shared.length + 5;
}

// The same for value, which does not share the base's leading digits: it sets the next base, or
// below 10000, where a line has no leading digits, is written alone.
[[gnu::always_inline]] inline std::size_t write_line_from_new_base(char* out, shared_digits& shared,
                                                                   std::uint64_t value)
{
    if (value < 10000) {
        char* const end = write_decimal(out, value);
        *end = '\n';
        return static_cast<std::size_t>(end + 1 - out);
    }
    shared.base = value - value % 10000;
    char leading_text[max_decimal_digits]{};
    shared.length = static_cast<std::size_t>(write_decimal(leading_text, value / 10000) - leading_text);
    std::memcpy(&shared.leading, leading_text, sizeof shared.leading);
    return write_line(out, shared, value - shared.base);
}

// The line of the number at place in a group of words whose first candidate is group_first, which
// lies group_from_base past the base (modulo 2^64, so that a group before any base lies far past
// it): one addition tells whether the number shares the base's leading digits.
[[gnu::always_inline]] inline std::size_t write_place_line(char* out, shared_digits& shared, std::uint64_t group_first,
                                                           std::uint64_t& group_from_base, std::uint16_t place)
{
    const std::uint64_t from_base = group_from_base + 2 * std::uint64_t{place};
    if (from_base >= 10000) [[unlikely]] {
        const std::size_t length = write_line_from_new_base(out, shared, candidate_of_bit(group_first, 0, place));
        group_from_base = group_first - shared.base;
        return length;
    }
    return write_line(out, shared, from_base);
}

// The bits set in a group of words, as their places from the group's first bit (under 1024), with
// room for the stores that go past the last: each word's first eight places in the portable way, 32
// with the compress instruction.
using group_places = std::array<std::uint16_t, group_words * 64 + 32>;

// Takes out the places of the bits set in a group of words, and returns how many there are.
using places_taker = std::size_t(group_places& places, std::span<const std::uint64_t> group);

[[gnu::always_inline]] inline std::size_t take_places(group_places& places, std::span<const std::uint64_t> group)
{
    std::size_t count = 0;
    for (std::size_t word = 0; word < group.size(); ++word) {
        std::uint64_t bits = group[word];
        const std::size_t standing = count_word_bits(bits);
        const auto word_place = static_cast<std::uint16_t>(64 * word);
        // Without a branch each: once bits runs out, the top bit keeps the word from being zero, so
        // that counting its zeros needs no test for one.
        for (std::size_t k = 0; k < 8; ++k) {
            places[count + k] =
                static_cast<std::uint16_t>(word_place + std::countr_zero(bits | std::uint64_t{1} << 63));
            bits &= bits - 1;
        }
        for (std::size_t k = 8; k < standing; ++k) {
            places[count + k] = static_cast<std::uint16_t>(word_place + std::countr_zero(bits));
            bits &= bits - 1;
        }
        count += standing;
    }
    return count;
}

template <places_taker take>
[[gnu::always_inline]] inline void write_number_lines_loop(std::span<char> text, std::span<const std::uint64_t> words,
                                                           std::uint64_t first)
{
    char* out = text.data();
    char* const text_end = text.data() + text.size();
    shared_digits shared;
    group_places places;
    for (std::size_t group = 0; group < words.size(); group += group_words) {
        const std::size_t count = take(places, words.subspan(group, std::min(group_words, words.size() - group)));
        // Once a group: worked out for each line, it cost 19 million more instructions in a run to 3x10^8.
        const std::uint64_t group_first = candidate_of_bit(first, group, 0);
        // The lines that fit with their stores' reach whatever their lengths, counted once a group
        // rather than tested once a line: only a text's last lines are left to the copying loop.
        const auto room = static_cast<std::size_t>(text_end - out);
        const std::size_t sure_lines =
            room < store_reach ? 0 : std::min(count, (room - store_reach) / longest_line + 1);
        std::uint64_t group_from_base = group_first - shared.base;
        std::size_t written = 0;
        for (; written < sure_lines; ++written) {
            out += write_place_line(out, shared, group_first, group_from_base, places[written]);
        }
        for (; written < count; ++written) {
            char line[store_reach + max_decimal_digits];
            const std::size_t length = write_place_line(line, shared, group_first, group_from_base, places[written]);
            std::memcpy(out, line, length);
            out += length;
        }
    }
}

template <places_taker take>
[[gnu::always_inline]] inline char* write_progress_lines_loop(progress_lines& lines, char* out,
                                                              std::span<const std::uint64_t> words, std::uint64_t first,
                                                              std::uint64_t& known_count)
{
    group_places places;
    for (std::size_t group = 0; group < words.size(); group += group_words) {
        const std::size_t count = take(places, words.subspan(group, std::min(group_words, words.size() - group)));
        const std::uint64_t group_first = candidate_of_bit(first, group, 0);
        for (std::size_t written = 0; written < count; ++written) {
            out = lines.write_line(out, candidate_of_bit(group_first, 0, places[written]), known_count++);
        }
    }
    return out;
}

} // namespace decimal_text

using number_lines_writer = void(std::span<char> text, std::span<const std::uint64_t> words, std::uint64_t first);
using progress_lines_writer = char*(progress_lines& lines, char* out, std::span<const std::uint64_t> words,
                                    std::uint64_t first, std::uint64_t& known_count);

#if PREMIERS_POPCNT_VARIANTS
number_lines_writer write_number_lines_popcnt;
progress_lines_writer write_progress_lines_popcnt;
#endif
#if PREMIERS_AVX512_COMPRESS_VARIANTS
number_lines_writer write_number_lines_avx512_compress;
progress_lines_writer write_progress_lines_avx512_compress;
#endif

inline constexpr processor_variant<number_lines_writer> write_number_lines_variants[] = {
#if PREMIERS_AVX512_COMPRESS_VARIANTS
    {"avx512_compress", instruction_set::avx512_compress, write_number_lines_avx512_compress},
#endif
#if PREMIERS_POPCNT_VARIANTS
    {"popcnt", instruction_set::popcnt, write_number_lines_popcnt},
#endif
    {"portable", instruction_set::portable, decimal_text::write_number_lines_loop<decimal_text::take_places>},
};

inline constexpr processor_variant<progress_lines_writer> write_progress_lines_variants[] = {
#if PREMIERS_AVX512_COMPRESS_VARIANTS
    {"avx512_compress", instruction_set::avx512_compress, write_progress_lines_avx512_compress},
#endif
#if PREMIERS_POPCNT_VARIANTS
    {"popcnt", instruction_set::popcnt, write_progress_lines_popcnt},
#endif
    {"portable", instruction_set::portable, decimal_text::write_progress_lines_loop<decimal_text::take_places>},
};
