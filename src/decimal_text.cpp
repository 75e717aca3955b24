/*
 * Formats unsigned 64-bit numbers by finding the length first, then filling digits from the right,
 * two at a time. The overload with a writer keeps the digits above the last four between calls, so
 * numbers close together skip most divisions. No terminating null is written: the returned pointer
 * marks the end.
 */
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

constexpr std::array<std::uint64_t, 20> make_powers_of_ten()
{
    std::array<std::uint64_t, 20> powers{};
    std::uint64_t power = 1;
    for (std::uint64_t& entry : powers) {
        entry = power;
        // After the last entry, 10^19, this wraps around, which is harmless for an unsigned value
        // that is not read again.
        power *= 10;
    }
    return powers;
}

constexpr std::array<std::uint64_t, 20> powers_of_ten = make_powers_of_ten();

unsigned decimal_length(std::uint64_t value)
{
    unsigned length = 1;
    // The size test comes first because a 20-digit value passes every entry. Zero has length 1.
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
    // One or two digits remain: 12345 has stored 45 and 23, leaving 1.
    if (value >= 10) {
        std::memcpy(position - 2, &digit_pairs[static_cast<unsigned>(value) * 2], 2);
    } else {
        position[-1] = static_cast<char>('0' + value);
    }
    return end;
}

char* write_decimal(decimal_writer& writer, char* out, std::uint64_t value)
{
    // Without this, a leading part of 0 would put a zero in front.
    if (value < 10000) {
        return write_decimal(out, value);
    }
    const std::uint64_t leading = value / 10000;
    // The initial leading_value exceeds any quotient by 10000, so the first use fills the cache.
    if (leading != writer.leading_value) {
        writer.leading_value = leading;
        writer.leading_length = static_cast<std::size_t>(write_decimal(writer.leading_digits, leading) - writer.leading_digits);
    }
    // A fixed-size copy is faster than one of the exact length.
    std::memcpy(out, writer.leading_digits, 16);
    if (writer.leading_length > 16) {
        std::memcpy(out + 16, writer.leading_digits + 16, writer.leading_length - 16);
    }
    out += writer.leading_length;
    // Inner zeros must stay: 120007 gives 12, then 00 and 07.
    const auto last_four = static_cast<unsigned>(value % 10000);
    std::memcpy(out, &digit_pairs[last_four / 100 * 2], 2);
    std::memcpy(out + 2, &digit_pairs[last_four % 100 * 2], 2);
    return out + 4;
}

void append_decimal(std::string& text, std::uint64_t value)
{
    char digits[max_decimal_digits];
    text.append(digits, write_decimal(digits, value));
}
