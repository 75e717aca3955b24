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

// The progress lines, and the number lines where the compress instruction takes out the bits'
// places, are written a group of words at a time: first the group's numbers are taken out of its
// bits, then their lines written, so that each of the two loops runs a count the branch predictor
// can follow, where a loop over each word's bits would miss once a word.
inline constexpr std::size_t group_words = 16;

// The last lines of a text are put together apart and copied at their exact length: a line is
// written with two 8-byte stores that reach up to 16 bytes from its start, 3 past its end.
inline constexpr std::size_t store_reach = 16;

// The longest line, that of a number below 10^12: its digits, 8 shared and 4 of its own, and the
// line feed.
inline constexpr std::size_t longest_line = 13;

// Where a text's lines may start and still be written in place: the last of n lines starts at most
// (n - 1) * longest_line bytes after the first, and its stores reach store_reach past its start.
inline constexpr std::size_t past_last_line = store_reach - longest_line;

// The numbers from base to base + 9999 share their leading digits, kept in one word: at most 8 of
// them while the numbers are below 10^12. The base is a multiple of 10000 and the numbers are odd,
// so that a number's half, half its distance from origin, the odd number base + 1, under 5000
// picks its last four digits. Before the first base, origin lies 2^31 halves before the text's
// first number, so that every half is far past 5000, however many words without bits follow (up
// to 2^25). A number is then origin + 2 * half, whatever its half: the loops keep only the halves.
struct shared_digits {
    std::uint64_t origin;
    std::uint64_t leading = 0;
    std::size_t length = 0;
};

inline constexpr std::uint32_t before_any_base = std::uint32_t{1} << 31;

[[gnu::always_inline]] inline shared_digits digits_before_any_base(std::uint64_t first)
{
    return {first - 2 * std::uint64_t{before_any_base}};
}

// The half of the odd number value, modulo 2^32: one 32-bit addition to a bit's place and one
// comparison a line then tell whether its number shares the base's leading digits.
[[gnu::always_inline]] inline std::uint32_t half_of(std::uint64_t value, const shared_digits& shared)
{
    return static_cast<std::uint32_t>((value - shared.origin) / 2);
}

// Odd numbers in a ten thousand.
inline constexpr std::uint32_t odd_in_ten_thousand = 5000;

// The end of a line of an odd number, by half its distance from its ten thousand's base: its last
// four digits and the line feed, in memory order, in one 8-byte word that a line's store takes
// whole.
constexpr std::array<std::array<char, 8>, odd_in_ten_thousand> make_odd_line_ends()
{
    std::array<std::array<char, 8>, odd_in_ten_thousand> ends{};
    for (std::size_t half = 0; half < ends.size(); ++half) {
        const std::array<char, 4>& four = digit_fours[2 * half + 1];
        ends[half] = {four[0], four[1], four[2], four[3], '\n', 0, 0, 0};
    }
    return ends;
}

inline constexpr std::array<std::array<char, 8>, odd_in_ten_thousand> odd_line_ends = make_odd_line_ends();

// Writes the line of the odd number of the half given (under 5000) at out and returns its length;
// up to store_reach bytes from out may be written.
[[gnu::always_inline]] inline std::size_t write_line(char* out, const shared_digits& shared, std::uint32_t half)
{
    std::memcpy(out, &shared.leading, sizeof shared.leading);
    std::memcpy(out + shared.length, odd_line_ends[half].data(), 8);
    return shared.length + 5;
}

// 10^k for k from 0 to 8: a count of leading digits goes up by one at each.
inline constexpr std::array<std::uint32_t, 9> leading_powers_of_ten = {1,      10,      100,      1000,     10000,
                                                                       100000, 1000000, 10000000, 100000000};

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
    const std::uint64_t base = value - value % 10000;
    shared.origin = base + 1;
    // Under 10^8, the leading digits are two look-ups of four with their zeros in front left out:
    // no call, which would take the registers the loop keeps.
    const auto leading = static_cast<std::uint32_t>(value / 10000);
    std::array<char, 16> leading_text{};
    std::memcpy(leading_text.data(), digit_fours[leading / 10000].data(), 4);
    std::memcpy(leading_text.data() + 4, digit_fours[leading % 10000].data(), 4);
    // Their count from the count of bits, 1233 / 4096 a little over the tenth logarithm of 2, and
    // one comparison.
    const unsigned at_least = static_cast<unsigned>(std::bit_width(leading)) * 1233 >> 12;
    const std::size_t length = at_least + (leading >= leading_powers_of_ten[at_least] ? 1 : 0);
    shared.length = length;
    std::memcpy(&shared.leading, leading_text.data() + 8 - length, sizeof shared.leading);
    return write_line(out, shared, half_of(value, shared));
}

// Writes, where place puts it, the line of the number at bit past a first bit whose half is
// from_base (kept up to date when the number sets a new base), and returns the position just past
// it.
template <typename Place>
[[gnu::always_inline]] inline char* write_bit_line(char* out, shared_digits& shared, std::uint32_t& from_base,
                                                   std::uint32_t bit, Place& place)
{
    char* const line = place.line(out);
    std::size_t length = 0;
    if (const std::uint32_t half = from_base + bit; half < odd_in_ten_thousand) [[likely]] {
        length = write_line(line, shared, half);
    } else {
        const std::uint64_t value = shared.origin + 2 * std::uint64_t{half};
        length = write_line_from_new_base(line, shared, value);
        from_base = half_of(value, shared) - bit;
    }
    return place.placed(out, line, length);
}

// The lines of one word's numbers, from_base the half of its first bit.
template <typename Place>
[[gnu::always_inline]] inline char* write_word_lines(char* out, shared_digits& shared, std::uint32_t& from_base,
                                                     std::uint64_t bits, Place& place)
{
    for (; bits != 0; bits &= bits - 1) {
        out = write_bit_line(out, shared, from_base, static_cast<std::uint32_t>(std::countr_zero(bits)), place);
    }
    return out;
}

// Lines written where they go.
struct lines_in_place {
    static char* line(char* out) { return out; }
    static char* placed(char*, const char* line, std::size_t length) { return const_cast<char*>(line) + length; }
};

// Lines written where they go while their stores stay inside the text, else apart, then copied
// at their exact length: a text's last lines.
struct lines_to_end {
    char* text_end;
    char kept[store_reach + max_decimal_digits];
    char* line(char* out) { return static_cast<std::size_t>(text_end - out) >= store_reach ? out : kept; }
    static char* placed(char* out, const char* line, std::size_t length)
    {
        if (line != out) {
            std::memcpy(out, line, length);
        }
        return out + length;
    }
};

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

// A word at a time, each of its bits taken out and its line written in one loop: the fewest
// instructions, though the loop's end, once a word, is mostly mispredicted.
[[gnu::always_inline]] inline void write_number_lines_loop(std::span<char> text, std::span<const std::uint64_t> words,
                                                           std::uint64_t first)
{
    char* out = text.data();
    shared_digits shared = digits_before_any_base(first);
    std::uint32_t from_base = before_any_base;
    std::size_t word = 0;
    // In place, with one comparison a word, while a whole word's lines fit with their stores'
    // reach: all but a text's last few hundred bytes.
    constexpr std::size_t word_reach = 64 * longest_line + past_last_line;
    if (text.size() >= word_reach) {
        lines_in_place in_place;
        const char* const last_word_start = text.data() + (text.size() - word_reach);
        for (; word < words.size() && out <= last_word_start; ++word) {
            out = write_word_lines(out, shared, from_base, words[word], in_place);
            from_base += std::uint32_t{candidates_per_word};
        }
    }
    // Near the end, a word's lines counted: in place while they fit.
    lines_to_end to_end{text.data() + text.size(), {}};
    for (; word < words.size(); ++word) {
        const std::uint64_t bits = words[word];
        if (count_word_bits(bits) * longest_line + past_last_line <= static_cast<std::size_t>(to_end.text_end - out)) {
            lines_in_place in_place;
            out = write_word_lines(out, shared, from_base, bits, in_place);
        } else {
            out = write_word_lines(out, shared, from_base, bits, to_end);
        }
        from_base += std::uint32_t{candidates_per_word};
    }
}

// A group of words at a time, the places of its bits taken out first, then their lines written:
// each loop runs a count the branch predictor can follow, which is faster where the places are
// taken out without a loop over them.
template <places_taker take>
[[gnu::always_inline]] inline void
write_number_lines_by_groups(std::span<char> text, std::span<const std::uint64_t> words, std::uint64_t first)
{
    char* out = text.data();
    char* const text_end = text.data() + text.size();
    shared_digits shared = digits_before_any_base(first);
    group_places places;
    for (std::size_t group = 0; group < words.size(); group += group_words) {
        const std::size_t count = take(places, words.subspan(group, std::min(group_words, words.size() - group)));
        const std::uint64_t group_first = candidate_of_bit(first, group, 0);
        // The lines that fit with their stores' reach whatever their lengths, counted once a group
        // rather than tested once a line.
        const auto room = static_cast<std::size_t>(text_end - out);
        const std::size_t sure_lines = room < store_reach ? 0 : std::min(count, (room - past_last_line) / longest_line);
        std::uint32_t group_from_base = half_of(group_first, shared);
        lines_in_place in_place;
        std::size_t written = 0;
        for (; written < sure_lines; ++written) {
            out = write_bit_line(out, shared, group_from_base, places[written], in_place);
        }
        lines_to_end to_end{text_end, {}};
        for (; written < count; ++written) {
            out = write_bit_line(out, shared, group_from_base, places[written], to_end);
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
    {"portable", instruction_set::portable, decimal_text::write_number_lines_loop},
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
