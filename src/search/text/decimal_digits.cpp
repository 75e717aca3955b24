#include "decimal_digits.hpp"

#include <charconv>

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
