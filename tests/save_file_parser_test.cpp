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
            EXPECT_EQ(result.summary.incomplete_line_offset, c.cut_at);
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
        std::string("5\0"
                    "6",
                    3),
    };
    std::mt19937 random(11);
    std::string text;
    std::vector<std::uint32_t> expected;
    std::uint64_t ignored = 0;
    // Forms come in runs too, as lines of the same length do in a real file.
    for (int line = 0; line < 20000; ++line) {
        const std::string& form = forms[std::uniform_int_distribution<std::size_t>(0, std::size(forms) - 1)(random)];
        for (int repeat = std::uniform_int_distribution<int>(1, 3)(random); repeat > 0; --repeat) {
            text += form;
            text += '\n';
            std::uint32_t value = 0;
            if (!from_string(form, value)) {
                ++ignored;
            } else if (value != 0) {
                expected.push_back(value);
            }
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
