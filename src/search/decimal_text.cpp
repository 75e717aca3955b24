#include "decimal_text.hpp"

#include <array>
#include <cstring>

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

char* write_decimal(decimal_writer& writer, char* out, std::uint64_t value)
{
    // Adding the step needs no division; a full conversion is left for the rare carries.
    if (writer.text_length != 0 && value >= writer.value && value - writer.value < 10000 - writer.last_four) {
        writer.last_four += static_cast<unsigned>(value - writer.value);
    } else if (value < 10000) {
        return write_decimal(out, value);
    } else {
        writer.text_length = static_cast<std::size_t>(write_decimal(writer.text, value) - writer.text);
        writer.last_four = static_cast<unsigned>(value % 10000);
    }
    writer.value = value;
    // The leading digits are copied as they are, then the last four written over their old ones:
    // reading back the text just after writing part of it would stall the processor.
    // A fixed-size copy is faster than one of the exact length.
    std::memcpy(out, writer.text, 16);
    if (writer.text_length > 16) {
        std::memcpy(out + 16, writer.text + 16, writer.text_length - 16);
    }
    char* const end = out + writer.text_length;
    std::memcpy(end - 4, &digit_pairs[writer.last_four / 100 * 2], 2);
    std::memcpy(end - 2, &digit_pairs[writer.last_four % 100 * 2], 2);
    return end;
}

char* write_decimal_lines(char* out, std::span<const std::uint32_t> numbers)
{
    // The numbers from base to base + 9999 share their leading digits, kept in one word. No
    // 32-bit number is that close to the first base.
    std::uint64_t base = std::uint64_t{1} << 63;
    std::uint64_t leading_digits = 0;
    std::size_t leading_length = 0;
    for (const std::uint64_t value : numbers) {
        if (value - base >= 10000) {
            if (value < 10000) {
                out = write_decimal(out, value);
                *out++ = '\n';
                continue;
            }
            // At most 6 leading digits: the numbers have 32 bits.
            base = value - value % 10000;
            char leading_text[max_decimal_digits];
            leading_length = static_cast<std::size_t>(write_decimal(leading_text, value / 10000) - leading_text);
            std::memcpy(&leading_digits, leading_text, sizeof leading_digits);
        }
        std::memcpy(out, &leading_digits, sizeof leading_digits);
        const auto last_four = static_cast<unsigned>(value - base);
        char tail[8];
        std::memcpy(tail, digit_fours[last_four].data(), 4);
        tail[4] = '\n';
        std::memcpy(out + leading_length, tail, sizeof tail);
        out += leading_length + 5;
    }
    return out;
}

void append_decimal(std::string& text, std::uint64_t value)
{
    char digits[max_decimal_digits];
    text.append(digits, write_decimal(digits, value));
}
