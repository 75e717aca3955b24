#include "save_file/save_file_parser.hpp"

#include "test_support.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

TEST(FromString, ReadsOneNumberPerLineRules)
{
    const std::pair<std::string, std::optional<std::uint32_t>> cases[] = {
        {"17", 17U},
        {"17   abc", 17U},
        {"   29", 29U},
        {"\t\v\f\r 5", 5U},
        {"29\r", 29U},
        {"0", 0U},
        {"000000000000000000000000000000000000000000007", 7U},
        {"4294967295", 4294967295U},
        {"4294967296", {}},
        {"99999999999999999999999999999999999999999999", {}},
        {"", {}},
        {"   ", {}},
        {"\r", {}},
        {"abc", {}},
        {"-5", {}},
        {"+5", 5U},
        {"  +17 abc", 17U},
        {"+0", 0U},
        {"+", {}},
        {"+ 5", {}},
        {"++5", {}},
        {"+-5", {}},
        {"-0", {}},
        {"+4294967296", {}},
        {"x17", {}},
        {std::string("\0"
                     "17",
                     3),
         {}},
        {std::string("17\0"
                     "9",
                     4),
         17U},
    };
    for (const auto& [text, expected] : cases) {
        std::uint32_t value = 123;
        const bool parsed = from_string(text, value);
        EXPECT_EQ(parsed, expected.has_value()) << '"' << text << '"';
        EXPECT_EQ(value, expected.value_or(123)) << '"' << text << '"';
    }
}

namespace {

struct loaded {
    prime_list list;
    load_summary summary;
};

// Reads text cut into blocks of block_size bytes, as the loader reads a file.
loaded read_in_blocks(const std::string& text, std::size_t block_size, const prime_list& before = {})
{
    loaded result{before, {}};
    save_text_reader reader;
    for (std::size_t at = 0; at < text.size(); at += block_size) {
        read_save_text(reader, std::string_view(text).substr(at, block_size), result.list);
    }
    result.summary = finish_save_text(reader, result.list);
    return result;
}

// The lines, each ended by a line feed, read in blocks of several sizes into a fresh list and into
// one that keeps no more entries: the numbers, and how many lines are ignored, are what reading
// each line on its own by the line rules gives.
void expect_read_as_the_line_rules_say(const std::vector<std::string>& lines)
{
    std::string text;
    std::vector<std::uint32_t> expected;
    std::uint64_t ignored = 0;
    for (const std::string& line : lines) {
        text += line;
        text += '\n';
        std::uint32_t value = 0;
        if (!from_string(line, value)) {
            ++ignored;
        } else if (value != 0) {
            expected.push_back(value);
        }
    }
    for (const std::size_t block_size : {std::size_t{7}, std::size_t{4096}, text.size()}) {
        const loaded result = read_in_blocks(text, block_size);
        EXPECT_EQ(result.list, prime_list(expected)) << "blocks of " << block_size;
        EXPECT_EQ(result.summary.ignored_lines, ignored) << "blocks of " << block_size;
    }
    // After the entries a list keeps, lines are only counted and the last one's number kept.
    std::vector<std::uint32_t> kept(prime_list::kept_entries, 3);
    prime_list full(kept);
    kept.insert(kept.end(), expected.begin(), expected.end());
    for (const std::size_t block_size : {std::size_t{7}, std::size_t{4096}, text.size()}) {
        const loaded result = read_in_blocks(text, block_size, full);
        EXPECT_EQ(result.list, prime_list(kept)) << "blocks of " << block_size << " after a full list";
        EXPECT_EQ(result.summary.ignored_lines, ignored) << "blocks of " << block_size << " after a full list";
    }
}

} // namespace

TEST(SaveTextReader, LoadsFilesAlikeWhateverTheBlockSize)
{
    struct file_case {
        std::string text;
        prime_list list;
        std::uint64_t ignored;
        bool non_blank;
        bool line_feed_missing;
        std::optional<std::uint64_t> cut_at;
    };
    const file_case cases[] = {
        {"", {}, 0, false, false, {}},
        {"\n\n  \n", {}, 3, false, false, {}},
        {"2\n3\n5\n7\n", {2, 3, 5, 7}, 0, true, false, {}},
        {"2\r\n3\r\n5\r\n", {2, 3, 5}, 0, true, false, {}},
        {"2\n0\n3\n", {2, 3}, 0, true, false, {}},
        {"2\n\nabc\n-3\n4294967296\n3\n", {2, 3}, 4, true, false, {}},
        {"abc\nxyz\n", {}, 2, true, false, {}},
        {"0\n", {}, 0, true, false, {}},
        // A whole number missing its line end is kept; the remains of a cut write, digits perhaps
        // ended by a carriage return, are not.
        {"2\n3\n5\n7", {2, 3, 5, 7}, 0, true, true, {}},
        {"2\n3\n5\n7\r", {2, 3, 5, 7}, 0, true, true, {}},
        {"17", {17}, 0, true, true, {}},
        {"2\n3\n5\n1", {2, 3, 5}, 0, true, false, 6},
        {"2\n3\n5\n1\r", {2, 3, 5}, 0, true, false, 6},
        {"2\n3\n5\n5", {2, 3, 5}, 0, true, false, 6},
        {"2\n3\n5\n0", {2, 3, 5}, 0, true, false, 6},
        {"2\n3\n5\n99999999999", {2, 3, 5}, 0, true, false, 6},
        // Anything else the program cannot have written: kept, and read as any other line.
        {"2\n3\n5\nmes notes", {2, 3, 5}, 1, true, true, {}},
        {"2\n3\n5\n17 abc", {2, 3, 5, 17}, 0, true, true, {}},
        {"2\n3\n5\n3x", {2, 3, 5, 3}, 0, true, true, {}},
        {"2\n3\n5\n+7", {2, 3, 5, 7}, 0, true, true, {}},
        {"2\n3\n5\n7\r\r", {2, 3, 5, 7}, 0, true, true, {}},
        {"2\n3\n5\n  ", {2, 3, 5}, 1, true, true, {}},
        {"abc", {}, 1, true, true, {}},
        {"\r\r\r", {}, 1, false, true, {}},
        // Out of order and repeated entries are trusted as they are.
        {"7\n5\n5\n2\n", {7, 5, 5, 2}, 0, true, false, {}},
    };
    for (const file_case& c : cases) {
        for (const std::size_t block_size : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{4096}}) {
            const loaded result = read_in_blocks(c.text, block_size);
            SCOPED_TRACE(::testing::Message() << '"' << c.text << "\" in blocks of " << block_size);
            EXPECT_EQ(result.list, c.list);
            EXPECT_EQ(result.summary.ignored_lines, c.ignored);
            EXPECT_EQ(result.summary.has_non_blank_line, c.non_blank);
            EXPECT_EQ(result.summary.last_line_feed_missing, c.line_feed_missing);
            EXPECT_EQ(result.summary.cut_offset, c.cut_at);
        }
    }
}

TEST(SaveTextReader, SkipsTheRestOfVeryLongLines)
{
    const std::string text = "2\n3" + std::string(1 << 20, ' ') + "junk\n" + std::string(1 << 20, '0') + "5\n";
    const loaded result = read_in_blocks(text, 65536);
    EXPECT_EQ(result.list, (prime_list{2, 3, 5}));
    EXPECT_EQ(result.summary.ignored_lines, 0U);
}

// Lines of a number alone are read eight bytes at a time when enough of the block follows, each
// taken to be as long as the one before; every form of line must still read as the line rules say.
TEST(SaveTextReader, ReadsEveryFormOfLineAsTheLineRulesSay)
{
    const std::string forms[] = {
        "0",
        "7",
        "42",
        "999",
        "1000",
        "65537",
        "999983",
        "1000003",
        "10000019",
        "99999989",
        "100000007",
        "999999937",
        "1000000007",
        "4294967291",
        "4294967295",
        "4294967296",
        "9999999999",
        "10000000000",
        "0000000017",
        "00000000017",
        "000000000000000000005",
        "17\r",
        "17 ",
        "17x",
        "+17",
        "-17",
        " 17",
        "",
        "x",
        "1:",
        "1/",
        "9\x7f",
        "3\xff",
        "4\xfa"
        "5",
    };
    std::mt19937 random(11);
    std::vector<std::string> lines;
    // Forms come in runs too, as lines of the same length do in a real file.
    for (int line = 0; line < 20000; ++line) {
        const std::string& form = forms[std::uniform_int_distribution<std::size_t>(0, std::size(forms) - 1)(random)];
        for (int repeat = std::uniform_int_distribution<int>(1, 3)(random); repeat > 0; --repeat) {
            lines.push_back(form);
        }
    }
    expect_read_as_the_line_rules_say(lines);
}

// Past the entries a list keeps, long runs of lines of one length are checked eight lines at a
// time: a line of another kind anywhere in such a run must still read as the line rules say.
TEST(SaveTextReader, ReadsEveryLineOfLongRunsOfOneLengthAsTheLineRulesSay)
{
    std::vector<std::string> lines;
    for (unsigned digits = 1; digits <= 10; ++digits) {
        // Usual lines of this length, one number after another, as in a save file.
        std::uint64_t next = 1;
        for (unsigned place = 1; place != digits; ++place) {
            next *= 10;
        }
        const auto add_usual_lines = [&](std::size_t count) {
            for (; count != 0; --count) {
                lines.push_back(std::to_string(next));
                next += digits == 1 ? 1 : 7;
            }
        };
        const std::string usual = std::to_string(next);
        // Lines that differ from the usual ones in one byte, or in their length.
        std::vector<std::string> others = {
            std::string(digits, '0'),
            std::string("0").append(usual, 1),
            usual.substr(0, digits - 1).append("x"),
            usual.substr(0, digits - 1).append("\r"),
            std::string("+").append(usual, 1),
            std::string(" ").append(usual, 1),
            std::string(usual).append("3"),
            usual.substr(1),
        };
        if (digits == 10) {
            others.insert(others.end(), {"3999999999", "4000000000", "4294967295", "4294967296", "9999999999"});
        }
        for (const std::string& other : others) {
            // Each at every place of the eight lines of a chunk, after a few chunks of usual lines.
            for (std::size_t place = 0; place != 9; ++place) {
                add_usual_lines(24 + place);
                lines.push_back(other);
            }
        }
        add_usual_lines(40);
    }
    // Ignored lines after the last run: the last number is the last of a chunk.
    lines.insert(lines.end(), 10, "x");
    expect_read_as_the_line_rules_say(lines);
}

// A zero byte is never part of a line the program writes or a person types: it is what a power cut
// leaves where data did not reach the disk. The line that holds the first one and everything after
// it are left out, wherever the blocks are cut and also where lines are only counted, and the file
// is to be cut where that line starts.
TEST(SaveTextReader, TakesAllFromTheLineOfTheFirstZeroByteOnAsLost)
{
    const auto zeros = [](std::size_t count) { return std::string(count, '\0'); };
    struct zero_case {
        std::string text;
        std::vector<std::uint32_t> numbers;
        std::uint64_t ignored;
        bool non_blank;
        std::uint64_t cut_at;
        std::uint64_t zero_line;
    };
    const zero_case cases[] = {
        {zeros(1), {}, 0, false, 0, 1},
        {zeros(4096), {}, 0, false, 0, 1},
        {zeros(3) + "\n2\n3\n", {}, 0, false, 0, 1},
        // A torn number, then the zeros of a size that grew before the data reached the disk.
        {"2\n3\n5\n7\n11\n13\n1" + zeros(4081), {2, 3, 5, 7, 11, 13}, 0, true, 14, 7},
        {"2\n3\n5\n7\n" + zeros(100), {2, 3, 5, 7}, 0, true, 8, 5},
        // Lines of 0 are lines too, where lines of a number alone are read eight bytes at a time.
        {"2\n0\n0\n3\n00\n5\n0\n7\n11\n0\n13\n1" + zeros(30), {2, 3, 5, 7, 11, 13}, 0, true, 25, 12},
        // A zeroed page between whole ones: in a line, starting one, ending one, lines on both sides.
        {"2\n3\n57" + zeros(20) + "1\n59\n61\n", {2, 3}, 0, true, 4, 3},
        {"2\n3\n5\n" + zeros(20) + "\n11\n13\n", {2, 3, 5}, 0, true, 6, 4},
        {"2\n3\n5\n7" + zeros(20) + "\n11\n13\n", {2, 3, 5}, 0, true, 6, 4},
        {"2\r\n3\r\n5" + zeros(5) + "\r\n7\r\n", {2, 3}, 0, true, 6, 3},
        // Only the first zero byte counts; nothing after it, not even an unfinished last line.
        {"2\n3\n" + zeros(2) + "\n5\n" + zeros(2) + "\n7", {2, 3}, 0, true, 4, 3},
        {"2\nabc\n\n3\n5 " + zeros(1) + " x\n7\n", {2, 3}, 2, true, 9, 5},
        {"17 abc" + zeros(1) + "\n19\n", {}, 0, false, 0, 1},
        {"\n \n" + zeros(8), {}, 2, false, 3, 3},
    };
    std::vector<std::uint32_t> full(prime_list::kept_entries, 3);
    const prime_list full_list(full);
    for (const zero_case& c : cases) {
        for (const std::size_t block_size : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{4096}}) {
            SCOPED_TRACE(::testing::Message() << "case of " << c.text.size() << " bytes, cut at " << c.cut_at
                                              << ", in blocks of " << block_size);
            const loaded result = read_in_blocks(c.text, block_size);
            EXPECT_EQ(result.list, prime_list(c.numbers));
            EXPECT_EQ(result.summary.ignored_lines, c.ignored);
            EXPECT_EQ(result.summary.has_non_blank_line, c.non_blank);
            EXPECT_FALSE(result.summary.last_line_feed_missing);
            EXPECT_EQ(result.summary.cut_offset, c.cut_at);
            EXPECT_EQ(result.summary.zero_byte_line, c.zero_line);
            // Past the entries a list keeps, where lines of a number alone are only counted.
            std::vector<std::uint32_t> after_full = full;
            after_full.insert(after_full.end(), c.numbers.begin(), c.numbers.end());
            const loaded counted = read_in_blocks(c.text, block_size, full_list);
            EXPECT_EQ(counted.list, prime_list(after_full));
            EXPECT_EQ(counted.summary.cut_offset, c.cut_at);
            EXPECT_EQ(counted.summary.zero_byte_line, c.zero_line);
        }
    }
}

// Long runs of lines of a number alone are read eight bytes at a time, or only counted past the
// entries a list keeps: a zero byte anywhere in them is still found, and its line numbered.
TEST(SaveTextReader, FindsAZeroByteAmongLinesReadEightBytesAtATime)
{
    std::string text;
    std::vector<std::size_t> line_starts;
    for (std::uint32_t number = 1'000'001; line_starts.size() < 100'000; number += 2) {
        line_starts.push_back(text.size());
        text += std::to_string(number) + '\n';
    }
    // In the first line, in a line the list keeps, at the end of one, past the kept entries.
    for (const std::size_t line : {std::size_t{0}, std::size_t{1000}, std::size_t{70'000}, std::size_t{99'999}}) {
        for (const std::size_t in_line : {std::size_t{0}, std::size_t{3}, std::size_t{7}}) {
            SCOPED_TRACE(::testing::Message() << "line " << line + 1 << ", byte " << in_line);
            std::string damaged = text;
            damaged[line_starts[line] + in_line] = '\0';
            std::vector<std::uint32_t> numbers;
            for (std::size_t before = 0; before < line; ++before) {
                numbers.push_back(static_cast<std::uint32_t>(1'000'001 + 2 * before));
            }
            for (const std::size_t block_size : {std::size_t{4096}, damaged.size()}) {
                const loaded result = read_in_blocks(damaged, block_size);
                EXPECT_EQ(result.list, prime_list(numbers));
                EXPECT_EQ(result.summary.cut_offset, line_starts[line]);
                EXPECT_EQ(result.summary.zero_byte_line, line + 1);
            }
        }
    }
}
