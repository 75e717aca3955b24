#include "decimal_text.hpp"

#include "decimal_text_loops.hpp"

#include <array>
#include <charconv>

namespace {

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

// Bits set in words from bit from on.
std::size_t bits_from(std::span<const std::uint64_t> words, std::uint64_t from)
{
    std::size_t bits = 0;
    for (std::size_t word = static_cast<std::size_t>(from / 64); word < words.size(); ++word) {
        const std::uint64_t standing = word == from / 64 ? words[word] >> (from % 64) : words[word];
        bits += count_word_bits(standing);
    }
    return bits;
}

} // namespace

// Out of line: inlined into the loops that write a block's lines, where it runs once per ten
// thousand numbers, it made them slower (15 million more instructions in a run to 3x10^8).
char* write_decimal(char* out, std::uint64_t value)
{
    return std::to_chars(out, out + max_decimal_digits, value).ptr;
}

void append_decimal(std::string& text, std::uint64_t value)
{
    char digits[max_decimal_digits];
    text.append(digits, write_decimal(digits, value));
}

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

void write_odd_number_lines(std::span<char> text, std::span<const std::uint64_t> words, std::uint64_t first)
{
    call_best_variant<write_odd_number_lines_variants>(text, words, first);
}

two_number_lines start_two_number_lines(std::string_view before, std::string_view between)
{
    two_number_lines lines{
        std::string(before), std::string(between), decimal_lines::no_base, decimal_lines::no_base, 0, 0, {}};
    // Read 16 bytes at a time, up to 15 bytes past the longest line.
    lines.line.resize(before.size() + between.size() + 2 * max_decimal_digits + two_number_line_slack);
    return lines;
}

char* write_two_number_lines(two_number_lines& lines, char* out, std::span<const std::uint64_t> words,
                             std::uint64_t first, std::uint64_t& second)
{
    return call_best_variant<write_two_number_lines_variants>(lines, out, words, first, second);
}
