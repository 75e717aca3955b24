#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <ostream>
#include <string_view>

// The whole conversation with the user, from the banner to the final pause.

// Runs the program on the given console and returns its exit status: 0 when it ends by itself,
// 1 on every failure (save file unusable, console input ended early, a write that failed).
int run_dialogue(std::istream& console_input, std::ostream& console);

// A limit answer: digits, after an optional plus sign, from 0 to 4294967295.
std::optional<std::uint32_t> parse_limit(std::string_view word);

// A display choice answer: an optional sign then digits, within the signed 32-bit range.
std::optional<std::int32_t> parse_display_choice(std::string_view word);
