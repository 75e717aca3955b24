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

unsigned decimal_length(std::uint64_t value)
{
    unsigned length = 1;
    while (value >= 10) {
        value /= 10;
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
        position -= 2;
        std::memcpy(position, &digit_pairs[static_cast<unsigned>(value) * 2], 2);
    } else {
        *--position = static_cast<char>('0' + value);
    }
    return end;
}

void append_decimal(std::string& text, std::uint64_t value)
{
    char digits[max_decimal_digits];
    text.append(digits, write_decimal(digits, value));
}
