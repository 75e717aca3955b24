#include "save_file/save_file.hpp"

#include "save_file/file_loading.hpp"
#include "save_file/save_file_parser.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <random>

TEST(SaveFile, FreshOpenEmptiesTheFileOnlyOnceLocked)
{
    temporary_folder folder;
    const std::string name = (folder / "primes.txt").string();
    write_file(name, "2\n3\n5\n");

    {
        save_file first;
        ASSERT_EQ(first.create_for_fresh_start(name), open_status::opened);
        ASSERT_TRUE(first.write_seed_primes());
        ASSERT_TRUE(first.write("5\n7\n"));

        save_file second;
        EXPECT_EQ(second.create_for_fresh_start(name), open_status::in_use);
        save_file reader;
        EXPECT_EQ(reader.open_to_resume(name), open_status::in_use);
    }
    // Read once closed: a Windows lock keeps out every reader but the program that holds it.
    EXPECT_EQ(read_file(name), with_program_line_ends("2\n3\n5\n7\n"));
}

// Emptying a file changes its modification time even when it was empty already; an empty file is
// left as it is, which spares ext4 writing all of a big run's data out when the file is closed.
TEST(SaveFile, FreshOpenLeavesAnEmptyFileAsItIs)
{
    temporary_folder folder;
    const std::string name = (folder / "primes.txt").string();
    write_file(name, "");
    const auto long_ago = std::filesystem::last_write_time(name) - std::chrono::hours(24 * 365 * 10);
    std::filesystem::last_write_time(name, long_ago);

    save_file file;
    ASSERT_EQ(file.create_for_fresh_start(name), open_status::opened);
    EXPECT_EQ(std::filesystem::last_write_time(name), long_ago);
}

// The loading reads most blocks apart on other threads, as many as the machine has cores: files
// of many blocks, with lines of every kind and a line longer than several blocks, load as one
// reader going through the whole text would load them.
TEST(SaveFile, LoadingOnSeveralThreadsReadsAsOneReader)
{
    const std::string forms[] = {"2", "17", "4294967291", "4294967296", "0", "  5", "+7", "x", "", "12 ab", "3\r"};
    std::mt19937 random(5);
    std::string text;
    while (text.size() < (std::size_t{13} << 20)) {
        text += forms[std::uniform_int_distribution<std::size_t>(0, std::size(forms) - 1)(random)];
        text += '\n';
        if (text.size() > (std::size_t{6} << 20) && text.size() < (std::size_t{6} << 20) + 100) {
            text += std::string(std::size_t{5} << 20, '9') + "\n";
        }
    }
    for (const std::string& ending : {std::string(), std::string("4294967295"), std::string("12")}) {
        SCOPED_TRACE("ending " + ending);
        prime_list expected_list{1};
        save_text_reader reader;
        read_save_text(reader, text + ending, expected_list);
        const load_summary expected = finish_save_text(reader, expected_list);

        temporary_folder folder;
        const std::string name = (folder / "primes.txt").string();
        write_file(name, text + ending);
        save_file file;
        ASSERT_EQ(file.open_to_resume(name), open_status::opened);
        prime_list list{1};
        const std::optional<load_summary> loaded = file.load(list, most_loadable_numbers);
        ASSERT_TRUE(loaded);
        EXPECT_TRUE(list == expected_list);
        EXPECT_EQ(loaded->ignored_lines, expected.ignored_lines);
        EXPECT_EQ(loaded->has_non_blank_line, expected.has_non_blank_line);
        EXPECT_EQ(loaded->last_line_feed_missing, expected.last_line_feed_missing);
        EXPECT_EQ(loaded->cut_offset, expected.cut_offset);
    }
}

// The threads take the blocks in turn, the loading's own thread the first of each round, the
// others theirs apart: whichever thread meets a zero byte, and wherever the blocks cut the file,
// the first zero byte of the file decides, as when one reader goes through the whole text. The
// lines before it are loaded, past the entries the list keeps too, and the file is to be cut
// where its line starts.
TEST(SaveFile, LoadingOnSeveralThreadsStopsAtTheFirstZeroByteOfTheFile)
{
    const std::size_t block = load_block_size(loading_threads());
    // Lines of 8 bytes after these: a line is cut by each block boundary.
    std::string text = "2\n3\n5\n";
    for (std::uint32_t number = 1'000'001; text.size() < 5 * block; number += 2) {
        text += std::to_string(number) + '\n';
    }
    // Block 0 is the loading's own, the next ones are read apart where the machine has more cores.
    // The line cut by the boundary of blocks 0 and 1 runs from block - 2 to block + 5, its line end.
    const std::vector<std::size_t> zero_sets[] = {
        {1000},
        {block + 200'000},
        {block - 1},
        {block},
        {block + 3},
        {block + 6},
        {block + 200'000, 2 * block + 10},
        {2 * block + 10, 3 * block + 20},
        {3 * block - 2, 3 * block + 100},
        {3 * block + 100, 4 * block + 5},
        {text.size() - 1},
    };
    for (const std::vector<std::size_t>& zeros : zero_sets) {
        SCOPED_TRACE(::testing::Message() << "first zero byte at " << zeros.front());
        std::string damaged = text;
        for (const std::size_t at : zeros) {
            damaged[at] = '\0';
        }
        const std::size_t line_start = damaged.rfind('\n', zeros.front()) + 1;
        prime_list expected_list;
        save_text_reader reader;
        read_save_text(reader, std::string_view(damaged).substr(0, line_start), expected_list);
        finish_save_text(reader, expected_list);

        temporary_folder folder;
        const std::string name = (folder / "primes.txt").string();
        write_file(name, damaged);
        save_file file;
        ASSERT_EQ(file.open_to_resume(name), open_status::opened);
        prime_list list;
        const std::optional<load_summary> loaded = file.load(list, most_loadable_numbers);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(list, expected_list);
        EXPECT_EQ(loaded->cut_offset, line_start);
        const auto lines_before = static_cast<std::uint64_t>(
            std::count(damaged.begin(), damaged.begin() + static_cast<std::ptrdiff_t>(line_start), '\n'));
        EXPECT_EQ(loaded->zero_byte_line, lines_before + 1);
        EXPECT_FALSE(loaded->last_line_feed_missing);
        EXPECT_EQ(loaded->ignored_lines, 0U);
    }
}

// Every number of a file is counted, and the last one kept, past the first entries the list
// keeps; a file holding more numbers than a list can be resumed from is refused.
TEST(SaveFile, LoadingCountsEveryNumberAndRefusesMoreThanTheMost)
{
    std::vector<std::uint32_t> numbers;
    std::string text;
    for (std::uint32_t number = 7; numbers.size() < 100'000; number += 2) {
        numbers.push_back(number);
        text += std::to_string(number) + (number % 10 == 3 ? "\n\n" : "\n");
    }
    temporary_folder folder;
    const std::string name = (folder / "primes.txt").string();
    write_file(name, text);
    struct most_case {
        std::uint64_t most_numbers;
        bool refused;
    };
    for (const most_case c : {most_case{most_loadable_numbers, false}, most_case{100'000, false},
                              most_case{99'999, true}, most_case{1, true}}) {
        SCOPED_TRACE(c.most_numbers);
        save_file file;
        ASSERT_EQ(file.open_to_resume(name), open_status::opened);
        prime_list list;
        const std::optional<load_summary> loaded = file.load(list, c.most_numbers);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->too_many_numbers, c.refused);
        if (!c.refused) {
            EXPECT_EQ(list, prime_list(numbers));
            EXPECT_EQ(list.size(), numbers.size());
            EXPECT_EQ(list.back(), numbers.back());
            EXPECT_EQ(list.first_entries().size(), prime_list::kept_entries);
        }
    }
    EXPECT_EQ(read_file(name), text);
}

// A resumed file is put in shape for the primes to come, from what its loading found, as it is
// reopened for appending.
TEST(SaveFile, ResumeLoadsLocksAndMendsTheFileBeforeAppending)
{
    struct mend_case {
        std::string content;
        prime_list loaded;
        bool end_removed;
        std::string after_append;
    };
    const std::string new_line = with_program_line_ends("11\n");
    const std::string zeros(4096, '\0');
    const mend_case cases[] = {
        {"2\n3\n5\n7\n", {2, 3, 5, 7}, false, "2\n3\n5\n7\n" + new_line},
        {"2\n3\n5\n7\n1", {2, 3, 5, 7}, true, "2\n3\n5\n7\n" + new_line},
        {"2\n3\n5\n7", {2, 3, 5, 7}, false, "2\n3\n5\n7" + with_program_line_ends("\n") + new_line},
        // Cut between its CR and its LF: the LF alone ends it.
        {"2\r\n3\r\n5\r\n7\r", {2, 3, 5, 7}, false, "2\r\n3\r\n5\r\n7\r\n" + new_line},
        {"\n  \n", {}, false, with_program_line_ends("2\n3\n11\n")}, // blanks only: it starts afresh, seed lines first
        // What a power cut leaves: all from the line of the first zero byte on is removed.
        {"2\n3\n5\n7\n1" + zeros, {2, 3, 5, 7}, true, "2\n3\n5\n7\n" + new_line},
        {"2\n3\n5\n7\n" + zeros + "11\n13\n", {2, 3, 5, 7}, true, "2\n3\n5\n7\n" + new_line},
        {zeros + "\n2\n3\n5\n", {}, true, with_program_line_ends("2\n3\n11\n")},
    };
    for (const mend_case& tested : cases) {
        SCOPED_TRACE(tested.content);
        temporary_folder folder;
        const std::string name = (folder / "primes.txt").string();
        write_file(name, tested.content);
        {
            save_file file;
            ASSERT_EQ(file.open_to_resume(name), open_status::opened);
            prime_list list;
            const std::optional<load_summary> summary = file.load(list, most_loadable_numbers);
            ASSERT_TRUE(summary);
            EXPECT_EQ(list, tested.loaded);
            save_file second;
            EXPECT_EQ(second.create_for_fresh_start(name), open_status::in_use);

            const reopened_file reopened = file.reopen_to_append();
            ASSERT_EQ(reopened.status, open_status::opened);
            EXPECT_EQ(reopened.end_removed, tested.end_removed);
            ASSERT_TRUE(file.write("11\n"));
        }
        EXPECT_EQ(read_file(name), tested.after_append);
    }
}

TEST(SaveFile, ReportsWhatCannotBeOpened)
{
    temporary_folder folder;
    save_file reader;
    EXPECT_EQ(reader.open_to_resume((folder / "missing.txt").string()), open_status::failed);
    EXPECT_EQ(reader.open_to_resume(folder.path.string()), open_status::failed);
    save_file file;
    EXPECT_EQ(file.create_for_fresh_start(folder.path.string()), open_status::failed);
    EXPECT_EQ(file.create_for_fresh_start((folder / "no" / "such.txt").string()), open_status::failed);
    // A name holding a NUL byte names no file: the system would read only what comes before it.
    const std::string cut_name = (folder / "cut").string() + std::string(1, '\0') + "name.txt";
    EXPECT_EQ(file.create_for_fresh_start(cut_name), open_status::failed);
    write_file(folder / "cut", "2\n3\n");
    EXPECT_EQ(reader.open_to_resume(cut_name), open_status::failed);
    EXPECT_EQ(folder_content(folder.path), (std::map<std::string, std::string>{{"cut", "2\n3\n"}}));
}

// Between the loading and the first append, another program may delete, rename or write to the
// file, lock or no lock (on POSIX systems, where a lock keeps out only those who ask for it). The resume appends to the file it loaded, under whatever name it has,
// and only while it ends as it was loaded; it never creates a file.
TEST(SaveFile, AResumeAppendsOnlyToTheFileItLoadedAsItLoadedIt)
{
    using folder_map = std::map<std::string, std::string>;
    struct meanwhile_case {
        const char* name;
        std::function<void(const temporary_folder&)> act;
        open_status reopened;
        folder_map after; // once "7\n" is appended, if the file was reopened
        // Not on Windows: a write that its lock refuses, or a file held open that it will not replace.
        bool posix_only = false;
    };
    const auto file = [](const temporary_folder& folder) { return folder / "primes.txt"; };
    const meanwhile_case cases[] = {
        {"left alone", [](const temporary_folder&) {}, open_status::opened, {{"primes.txt", "2\n3\n5\n7\n"}}},
        {"renamed",
         [&](const temporary_folder& folder) { std::filesystem::rename(file(folder), folder / "renamed.txt"); },
         open_status::opened,
         {{"renamed.txt", "2\n3\n5\n7\n"}}},
        {"deleted",
         [&](const temporary_folder& folder) { std::filesystem::remove(file(folder)); },
         open_status::deleted,
         {}},
        {"replaced by another file",
         [&](const temporary_folder& folder) {
             write_file(folder / "other.txt", "2\n");
             std::filesystem::rename(folder / "other.txt", file(folder));
         },
         open_status::deleted,
         {{"primes.txt", "2\n"}},
         true},
        {"appended to",
         [&](const temporary_folder& folder) { write_file(file(folder), "2\n3\n5\n5\n"); },
         open_status::changed,
         {{"primes.txt", "2\n3\n5\n5\n"}},
         true},
        {"rewritten at the same size",
         [&](const temporary_folder& folder) { write_file(file(folder), "2\n3\n7\n"); },
         open_status::changed,
         {{"primes.txt", "2\n3\n7\n"}},
         true},
        {"shortened",
         [&](const temporary_folder& folder) { std::filesystem::resize_file(file(folder), 4); },
         open_status::changed,
         {{"primes.txt", "2\n3\n"}},
         true},
    };
    for (const meanwhile_case& tested : cases) {
        if ((tested.posix_only && program_is_windows_build())
            || (tested.reopened == open_status::deleted && program_runs_under_wine())) {
            continue;
        }
        SCOPED_TRACE(tested.name);
        temporary_folder folder;
        write_file(file(folder), "2\n3\n5\n");
        {
            save_file resumed;
            ASSERT_EQ(resumed.open_to_resume(file(folder).string()), open_status::opened);
            prime_list list;
            ASSERT_TRUE(resumed.load(list, most_loadable_numbers));
            tested.act(folder);
            EXPECT_EQ(resumed.reopen_to_append().status, tested.reopened);
            if (tested.reopened == open_status::opened) {
                EXPECT_TRUE(resumed.write("7\n"));
            }
        }
        EXPECT_EQ(with_lf_line_ends(folder_content(folder.path)), tested.after);
    }
}

TEST(SaveFile, AFileWithoutANameIsToldFromARenamedOne)
{
    temporary_folder folder;
    const std::string name = (folder / "primes.txt").string();
    save_file file;
    ASSERT_EQ(file.create_for_fresh_start(name), open_status::opened);
    EXPECT_TRUE(file.has_name());
    std::filesystem::rename(name, folder / "renamed.txt");
    EXPECT_TRUE(file.has_name());
    if (program_runs_under_wine()) {
        GTEST_SKIP() << "under wine, a file deleted while open keeps its name until it is closed";
    }
    std::filesystem::remove(folder / "renamed.txt");
    EXPECT_FALSE(file.has_name());
}
