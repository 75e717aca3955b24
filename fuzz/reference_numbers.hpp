#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

// Plain reference readings of decimal text for the fuzz targets: written to be obviously right,
// and sharing nothing with the program's own parsers.

inline bool all_digits(std::string_view text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The value of a run of digits when it is at most largest. The digits are compared as text, so
// that a number of any length is judged without arithmetic that could overflow.
inline std::optional<std::uint64_t> digits_value(std::string_view digits, std::uint64_t largest)
{
    const std::size_t first_significant = digits.find_first_not_of('0');
    const std::string_view significant =
        first_significant == std::string_view::npos ? std::string_view{} : digits.substr(first_significant);
    const std::string largest_text = std::to_string(largest);
    if (significant.size() > largest_text.size()
        || (significant.size() == largest_text.size() && significant > largest_text)) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : significant) {
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

// Stops the fuzzer with a message when the program and the reference disagree; the fuzzer then
// keeps the input that showed it.
inline void expect(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "Mismatch with the reference: %s\n", what);
        std::abort();
    }
}
