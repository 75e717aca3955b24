// The parsing of the numeric answers on any word: never a crash, and always the reference's verdict.

#include "dialogue/dialogue.hpp"
#include "reference_numbers.hpp"

namespace {

// A limit: digits, with or without a plus sign before them, from 0 to 4294967295.
std::optional<std::uint32_t> reference_limit(std::string_view word)
{
    if (!word.empty() && word.front() == '+') {
        word.remove_prefix(1);
    }
    if (!all_digits(word)) {
        return std::nullopt;
    }
    const std::optional<std::uint64_t> value = digits_value(word, 4294967295);
    if (!value) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(*value);
}

// A display choice: an optional sign, then digits, from -2147483648 to 2147483647.
std::optional<std::int32_t> reference_display_choice(std::string_view word)
{
    const bool negative = !word.empty() && word.front() == '-';
    if (!word.empty() && (word.front() == '+' || word.front() == '-')) {
        word.remove_prefix(1);
    }
    if (!all_digits(word)) {
        return std::nullopt;
    }
    const std::optional<std::uint64_t> magnitude = digits_value(word, negative ? 2147483648 : 2147483647);
    if (!magnitude) {
        return std::nullopt;
    }
    const auto signed_magnitude = static_cast<std::int64_t>(*magnitude);
    return static_cast<std::int32_t>(negative ? -signed_magnitude : signed_magnitude);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view word(reinterpret_cast<const char*>(data), size);
    expect(parse_limit(word) == reference_limit(word), "limit answer");
    expect(parse_display_choice(word) == reference_display_choice(word), "display choice answer");
    return 0;
}
