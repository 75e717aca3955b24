/*
 * Sizes the text of a block's number lines without formatting a number, and passes the writing of
 * number and progress lines to the best variant of the loops. The length first takes each line to
 * be as long as one for the block's first number, then adds what the longer numbers need.
 */
#include "decimal_text.hpp"

#include "search/variants/candidate_bits.hpp"
#include "decimal_text_loops.hpp"
#include "search/variants/bit_count.hpp"

#include <array>

namespace {

constexpr std::array<std::uint64_t, 20> make_powers_of_ten()
{
    std::array<std::uint64_t, 20> powers{};
    std::uint64_t power = 1;
    for (std::uint64_t& entry : powers) {
        entry = power;
        // The last product, 10^20, wraps round in 64 bits, but no entry takes it: 10^19 still
        // fits.
        power *= 10;
    }
    return powers;
}

constexpr std::array<std::uint64_t, 20> powers_of_ten = make_powers_of_ten();

unsigned decimal_length(std::uint64_t value)
{
    unsigned length = 1;
    // powers_of_ten[length] is the least number with length + 1 digits: 100 passes 10 and 100, so
    // has 3. Zero keeps length 1.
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

std::size_t number_lines_length(std::span<const std::uint64_t> words, std::uint64_t first, std::size_t count)
{
    // Without words, size() - 1 below would wrap round.
    if (words.empty()) {
        return 0;
    }
    const std::uint64_t last = candidate_of_bit(first, words.size() - 1, 63);
    const unsigned first_length = decimal_length(first);
    std::size_t length = count * (first_length + 1);
    // Each power of ten among the numbers lengthens the lines from it on by a digit.
    for (unsigned digits = first_length; digits < powers_of_ten.size() && powers_of_ten[digits] <= last; ++digits) {
        // The first bit past the power: from first 95, 100 gives (100 - 95 + 1) / 2 = 3, the bit
        // of 101.
        length += bits_from(words, (powers_of_ten[digits] - first + 1) / 2);
    }
    return length;
}

void write_number_lines(std::span<char> text, std::span<const std::uint64_t> words, std::uint64_t first)
{
    call_best_variant<write_number_lines_variants>(text, words, first);
}

char* write_progress_lines(progress_lines& lines, char* out, std::span<const std::uint64_t> words, std::uint64_t first,
                           std::uint64_t& known_count)
{
    return call_best_variant<write_progress_lines_variants>(lines, out, words, first, known_count);
}
