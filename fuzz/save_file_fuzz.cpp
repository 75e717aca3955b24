// The save-file loader on any bytes: it must never crash or read out of bounds, and the list and
// the summary it yields must equal those of a reference reading of the loader rules, however the
// bytes are cut into blocks.

#include "reference_numbers.hpp"
#include "save_file/save_file.hpp"
#include "save_file/save_file_parser.hpp"

#include <functional>
#include <random>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::string_view line_blanks = " \t\v\f\r";
constexpr std::size_t files_one_in = 16;

// A line holds a number when blanks are followed by digits whose value fits in 32 bits, with
// or without a plus sign before them.
std::optional<std::uint32_t> reference_line_number(std::string_view line)
{
    std::size_t start = line.find_first_not_of(line_blanks);
    if (start == std::string_view::npos) {
        return std::nullopt;
    }
    if (line[start] == '+') {
        ++start;
    }
    const std::size_t end = line.find_first_not_of("0123456789", start);
    const std::string_view digits = line.substr(start, end == std::string_view::npos ? end : end - start);
    if (digits.empty()) {
        return std::nullopt;
    }
    const std::optional<std::uint64_t> value = digits_value(digits, 4294967295);
    if (!value) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(*value);
}

struct loaded {
    prime_list primes;
    load_summary summary;
};

// Whether an unfinished line could be the start of one the program writes: digits, perhaps then
// the carriage return of a Windows line end.
bool could_be_written(std::string_view line)
{
    const std::string_view digits = line.ends_with('\r') ? line.substr(0, line.size() - 1) : line;
    return !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
}

// The whole text split at line feeds. The line holding the first zero byte and all after it are
// left out: its start and its number, counted from 1, are reported. Complete lines: 0 is skipped
// silently, a line without a number is skipped and counted. A last line without its line feed
// that the program could have written is kept only when it holds a number above the entry before
// it (or the list is empty); otherwise its start is reported. Any other last line without its line
// feed is read as a complete one, and its line feed reported missing.
loaded reference_load(std::string_view text, const std::vector<std::uint32_t>& before = {})
{
    loaded result;
    std::vector<std::uint32_t> list = before;
    const auto done = [&] {
        result.primes = prime_list(list);
        return result;
    };
    std::size_t line_start = 0;
    for (std::uint64_t line_number = 1;; ++line_number) {
        const std::size_t line_feed = text.find('\n', line_start);
        const bool complete = line_feed != std::string_view::npos;
        const std::string_view line = text.substr(line_start, complete ? line_feed - line_start : line_feed);
        if (!complete && line.empty()) {
            return done();
        }
        if (line.find('\0') != std::string_view::npos) {
            result.summary.cut_offset = line_start;
            result.summary.zero_byte_line = line_number;
            return done();
        }
        if (line.find_first_not_of(line_blanks) != std::string_view::npos) {
            result.summary.has_non_blank_line = true;
        }
        const std::optional<std::uint32_t> number = reference_line_number(line);
        if (!complete && could_be_written(line)) {
            if (number && *number != 0 && (list.empty() || *number > list.back())) {
                list.push_back(*number);
                result.summary.last_line_feed_missing = true;
            } else {
                result.summary.cut_offset = line_start;
            }
            return done();
        }
        if (!number) {
            ++result.summary.ignored_lines;
        } else if (*number != 0) {
            list.push_back(*number);
        }
        if (!complete) {
            result.summary.last_line_feed_missing = true;
            return done();
        }
        line_start = line_feed + 1;
    }
}

void expect_same(const loaded& expected, const loaded& actual)
{
    expect(actual.primes == expected.primes, "loaded list");
    expect(actual.summary.ignored_lines == expected.summary.ignored_lines, "ignored line count");
    expect(actual.summary.has_non_blank_line == expected.summary.has_non_blank_line, "non-blank line seen");
    expect(actual.summary.last_line_feed_missing == expected.summary.last_line_feed_missing, "missing last line feed");
    expect(actual.summary.cut_offset == expected.summary.cut_offset, "cut offset");
    expect(actual.summary.zero_byte_line == expected.summary.zero_byte_line, "line of the first zero byte");
}

// Feeds the text to the block reader in blocks whose sizes come from next_size (0 allowed).
template <typename SizeSource>
loaded read_in_blocks(std::string_view text, SizeSource next_size, const prime_list& before = {})
{
    loaded result{before, {}};
    save_text_reader reader;
    while (!text.empty()) {
        const std::string_view block = text.substr(0, next_size());
        read_save_text(reader, block, result.primes);
        text.remove_prefix(block.size());
    }
    result.summary = finish_save_text(reader, result.primes);
    return result;
}

// Block sizes drawn from a fingerprint of the text, so that a failing input replays the same cuts.
loaded read_in_random_blocks(std::string_view text, std::size_t fingerprint)
{
    std::minstd_rand random(static_cast<std::minstd_rand::result_type>(fingerprint));
    return read_in_blocks(text, [&random] {
        const std::size_t largest = random() % 4 == 0 ? 4096 : 16;
        return static_cast<std::size_t>(random() % (largest + 1));
    });
}

// Through the real loader: the text as a file in memory, read from its descriptor.
loaded load_from_file(std::string_view text)
{
    const os_file file(::memfd_create("save_file", MFD_CLOEXEC));
    expect(file.is_open(), "memory file created");
    for (std::string_view rest = text; !rest.empty();) {
        const ssize_t written = ::write(static_cast<int>(file.native()), rest.data(), rest.size());
        expect(written > 0, "memory file written");
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
    save_file opened;
    expect(opened.open_to_resume("/proc/self/fd/" + std::to_string(file.native())) == open_status::opened,
           "memory file opened to resume");
    loaded result;
    const std::optional<load_summary> summary = opened.load(result.primes, most_loadable_numbers);
    expect(summary.has_value(), "memory file read");
    result.summary = *summary;
    return result;
}

// from_string on every complete line: the same number, and the value untouched when there is none.
void check_line_parse(std::string_view text)
{
    for (std::size_t line_feed; (line_feed = text.find('\n')) != std::string_view::npos;) {
        const std::string_view line = text.substr(0, line_feed);
        const std::optional<std::uint32_t> expected = reference_line_number(line);
        constexpr std::uint32_t untouched = 123456789;
        std::uint32_t value = untouched;
        const bool parsed = from_string(line, value);
        expect(parsed == expected.has_value(), "from_string result");
        expect(value == expected.value_or(untouched), "from_string value");
        text.remove_prefix(line_feed + 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::size_t fingerprint = std::hash<std::string_view>{}(text);
    const loaded expected = reference_load(text);
    expect_same(expected, read_in_blocks(text, [size] { return size; }));
    expect_same(expected, read_in_blocks(text, [] { return std::size_t{1}; }));
    expect_same(expected, read_in_random_blocks(text, fingerprint));
    // The loader maps a fresh read buffer of a megabyte on every call, which the address
    // sanitizer makes cost milliseconds; one input in files_one_in goes through it, chosen by
    // fingerprint so that a failing input replays the same way.
    if (fingerprint % files_one_in == 0) {
        expect_same(expected, load_from_file(text));
    }
    // Past the entries a list keeps, lines are only counted, and the last one's number kept.
    static const std::vector<std::uint32_t> full(prime_list::kept_entries, 7);
    static const prime_list full_list(full);
    expect_same(reference_load(text, full),
                read_in_blocks(
                    text, [size] { return size; }, full_list));
    check_line_parse(text);
    return 0;
}
