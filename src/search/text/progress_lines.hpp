#pragma once

#include "decimal_digits.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

// Bytes past the end of the last line that the writing of progress lines may overwrite.
inline constexpr std::size_t progress_line_slack = 16;

// Lines of fixed text and two numbers, "before" prime "between" known_count, where both numbers mostly
// go up by small steps from one line to the next, as the progress text's prime and count do.
// The last line is kept, and the next one is a copy of it with each number's last four digits
// written over, as long as neither number leaves the ten thousand it was in.
class progress_lines {
public:
    progress_lines(std::string_view before, std::string_view between)
        : before_(before), between_(between),
          // Read 16 bytes at a time, up to 15 bytes past the longest line.
          line_(before.size() + between.size() + 2 * max_decimal_digits + progress_line_slack, '\0')
    {
    }

    // The room a line takes while it is written: the longest line and the bytes past it.
    std::size_t line_room() const { return line_.size(); }

    // Writes the line of prime and known_count at out and returns the position just past it.
    [[gnu::always_inline]] char* write_line(char* out, std::uint64_t prime, std::uint64_t known_count)
    {
        char* const line = line_.data();
        if (prime - prime_base_ >= 10000 || known_count - known_count_base_ >= 10000) [[unlikely]] {
            char* end = std::copy(before_.begin(), before_.end(), line);
            end = write_decimal(end, prime);
            prime_end_ = static_cast<std::size_t>(end - line);
            end = std::copy(between_.begin(), between_.end(), end);
            end = write_decimal(end, known_count);
            length_ = static_cast<std::size_t>(end - line);
            // Below 10000 a number has fewer than four digits to write over: its lines are made whole.
            prime_base_ = prime >= 10000 ? prime - prime % 10000 : no_base;
            known_count_base_ = known_count >= 10000 ? known_count - known_count % 10000 : no_base;
            std::memcpy(out, line, length_);
            return out + length_;
        }
        // Copied 16 bytes at a time, faster than a copy of the exact length; the digits are written
        // over the copy, not the kept line, since reading back what was just written would stall the
        // processor.
        for (std::size_t copied = 0; copied < length_; copied += progress_line_slack) {
            std::memcpy(out + copied, line + copied, progress_line_slack);
        }
        std::memcpy(out + prime_end_ - 4, digit_fours[static_cast<std::size_t>(prime - prime_base_)].data(), 4);
        std::memcpy(out + length_ - 4, digit_fours[static_cast<std::size_t>(known_count - known_count_base_)].data(),
                    4);
        return out + length_;
    }

private:
    std::string before_;
    std::string between_;
    std::uint64_t prime_base_ = no_base; // the kept line's numbers, less their last four digits
    std::uint64_t known_count_base_ = no_base;
    std::size_t prime_end_ = 0; // just past the prime number in line_
    std::size_t length_ = 0;    // of line_; 0 until a line is written
    std::string line_;
};
