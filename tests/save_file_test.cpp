#include "save_file/save_file.hpp"

#include "save_file/save_file_parser.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <map>
#include <random>
#include <fcntl.h>
#include <unistd.h>
#include <sys/resource.h>
#include <sys/stat.h>

TEST(SaveFile, FreshOpenEmptiesTheFileOnlyOnceLocked)
{
    temporary_folder folder;
    const std::string name = (folder / "primes.txt").string();
    write_file(name, "2\n3\n5\n");

    save_file first;
    ASSERT_EQ(first.create_for_fresh_start(name), open_status::opened);
    ASSERT_TRUE(first.write_seed_primes());
    ASSERT_TRUE(first.write("5\n7\n"));

    save_file second;
    EXPECT_EQ(second.create_for_fresh_start(name), open_status::in_use);
    save_file reader;
    EXPECT_EQ(reader.open_to_resume(name), open_status::in_use);
    EXPECT_EQ(read_file(name), "2\n3\n5\n7\n");
}

// Emptying a file changes its modification time even when it was empty already; an empty file is
// left as it is, which spares ext4 writing all of a big run's data out when the file is closed.
TEST(SaveFile, FreshOpenLeavesAnEmptyFileAsItIs)
{
    temporary_folder folder;
    const std::string name = (folder / "primes.txt").string();
    write_file(name, "");
    const timespec long_ago[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, name.c_str(), long_ago, 0), 0);

    save_file file;
    ASSERT_EQ(file.create_for_fresh_start(name), open_status::opened);
    struct stat status {};
    ASSERT_EQ(::stat(name.c_str(), &status), 0);
    EXPECT_EQ(status.st_mtim.tv_sec, 1000000000);
}

// The loading reads the later lines of each block on a second thread: files of several blocks,
// with lines of every kind and a line longer than a block, load as one reader going through the
// whole text would load them.
TEST(SaveFile, LoadingOnTwoThreadsReadsAsOneReader)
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
        const std::optional<load_summary> loaded = file.load(list);
        ASSERT_TRUE(loaded);
        EXPECT_TRUE(list == expected_list);
        EXPECT_EQ(loaded->ignored_lines, expected.ignored_lines);
        EXPECT_EQ(loaded->has_non_blank_line, expected.has_non_blank_line);
        EXPECT_EQ(loaded->last_line_feed_missing, expected.last_line_feed_missing);
        EXPECT_EQ(loaded->incomplete_line_offset, expected.incomplete_line_offset);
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
        bool incomplete_line_removed;
        std::string after_append;
    };
    const mend_case cases[] = {
        {"2\n3\n5\n7\n", {2, 3, 5, 7}, false, "2\n3\n5\n7\n11\n"},
        {"2\n3\n5\n7\n1", {2, 3, 5, 7}, true, "2\n3\n5\n7\n11\n"},
        {"2\n3\n5\n7", {2, 3, 5, 7}, false, "2\n3\n5\n7\n11\n"},
        {"\n  \n", {}, false, "2\n3\n11\n"}, // blanks only: it starts afresh, seed lines first
    };
    for (const mend_case& tested : cases) {
        SCOPED_TRACE(tested.content);
        temporary_folder folder;
        const std::string name = (folder / "primes.txt").string();
        write_file(name, tested.content);

        save_file file;
        ASSERT_EQ(file.open_to_resume(name), open_status::opened);
        prime_list list;
        const std::optional<load_summary> summary = file.load(list);
        ASSERT_TRUE(summary);
        EXPECT_EQ(list, tested.loaded);
        save_file second;
        EXPECT_EQ(second.create_for_fresh_start(name), open_status::in_use);

        const reopened_file reopened = file.reopen_to_append();
        ASSERT_EQ(reopened.status, open_status::opened);
        EXPECT_EQ(reopened.incomplete_line_removed, tested.incomplete_line_removed);
        ASSERT_TRUE(file.write("11\n"));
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
    EXPECT_FALSE(std::filesystem::exists(folder / "missing.txt"));
}

// A resume needs a regular file, whose end can be read. A fresh start also writes to a device or
// a named pipe that has a reader, as a stream; it never waits for a reader that is not there.
TEST(SaveFile, WhatIsNotARegularFileIsWrittenAsAStreamAndNeverWaitedFor)
{
    temporary_folder folder;
    const std::string pipe = (folder / "pipe").string();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    save_file reader;
    EXPECT_EQ(reader.open_to_resume(pipe), open_status::failed);
    EXPECT_EQ(reader.open_to_resume("/dev/zero"), open_status::failed);
    save_file without_reader;
    EXPECT_EQ(without_reader.create_for_fresh_start(pipe), open_status::failed);

    const file_descriptor pipe_reader(::open(pipe.c_str(), O_RDONLY | O_NONBLOCK));
    ASSERT_TRUE(pipe_reader.is_open());
    save_file to_pipe;
    ASSERT_EQ(to_pipe.create_for_fresh_start(pipe), open_status::opened);
    EXPECT_TRUE(to_pipe.is_stream());
    ASSERT_TRUE(to_pipe.write_seed_primes());
    EXPECT_TRUE(to_pipe.has_name());
    char received[8] = {};
    EXPECT_EQ(::read(pipe_reader.fd, received, sizeof received), 4);
    EXPECT_EQ(std::string(received), "2\n3\n");

    save_file to_null;
    ASSERT_EQ(to_null.create_for_fresh_start("/dev/null"), open_status::opened);
    EXPECT_TRUE(to_null.is_stream());
    EXPECT_TRUE(to_null.write_seed_primes());
    EXPECT_TRUE(to_null.close());
}

// Between the loading and the first append, another program may delete, rename or write to the
// file, lock or no lock. The resume appends to the file it loaded, under whatever name it has,
// and only while it ends as it was loaded; it never creates a file.
TEST(SaveFile, AResumeAppendsOnlyToTheFileItLoadedAsItLoadedIt)
{
    using folder_map = std::map<std::string, std::string>;
    struct meanwhile_case {
        const char* name;
        std::function<void(const temporary_folder&)> act;
        open_status reopened;
        folder_map after; // once "7\n" is appended, if the file was reopened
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
         {{"primes.txt", "2\n"}}},
        {"appended to",
         [&](const temporary_folder& folder) { write_file(file(folder), "2\n3\n5\n5\n"); },
         open_status::changed,
         {{"primes.txt", "2\n3\n5\n5\n"}}},
        {"rewritten at the same size",
         [&](const temporary_folder& folder) { write_file(file(folder), "2\n3\n7\n"); },
         open_status::changed,
         {{"primes.txt", "2\n3\n7\n"}}},
        {"shortened",
         [&](const temporary_folder& folder) { std::filesystem::resize_file(file(folder), 4); },
         open_status::changed,
         {{"primes.txt", "2\n3\n"}}},
    };
    for (const meanwhile_case& tested : cases) {
        SCOPED_TRACE(tested.name);
        temporary_folder folder;
        write_file(file(folder), "2\n3\n5\n");
        save_file resumed;
        ASSERT_EQ(resumed.open_to_resume(file(folder).string()), open_status::opened);
        prime_list list;
        ASSERT_TRUE(resumed.load(list));
        tested.act(folder);
        EXPECT_EQ(resumed.reopen_to_append().status, tested.reopened);
        if (tested.reopened == open_status::opened) {
            EXPECT_TRUE(resumed.write("7\n"));
        }
        EXPECT_EQ(folder_content(folder.path), tested.after);
    }
}

// A file of a little more than two of the loading's 4 MB reads, its end spread over the last
// two, changed here or there: its size and its last 4096 bytes are compared, nothing before.
TEST(SaveFile, AResumedFileIsComparedByItsSizeAndTheLastBytesRead)
{
    const std::string all_lines = prime_lines_up_to(16'000'000);
    const std::string lines = all_lines.substr(0, all_lines.find('\n', (std::size_t{8} << 20) + 100) + 1);
    struct change_case {
        const char* name;
        std::size_t offset;
        open_status reopened;
    };
    const change_case cases[] = {
        {"a digit of the first line", 0, open_status::opened},
        {"a digit of the last line", lines.size() - 2, open_status::changed},
        {"a digit 4096 bytes before the end", lines.size() - 4096, open_status::changed},
    };
    for (const change_case& tested : cases) {
        SCOPED_TRACE(tested.name);
        temporary_folder folder;
        const std::string name = (folder / "primes.txt").string();
        write_file(name, lines);
        save_file resumed;
        ASSERT_EQ(resumed.open_to_resume(name), open_status::opened);
        prime_list list;
        ASSERT_TRUE(resumed.load(list));
        const file_descriptor writer(::open(name.c_str(), O_WRONLY));
        ASSERT_EQ(::pwrite(writer.fd, "0", 1, static_cast<off_t>(tested.offset)), 1);
        EXPECT_EQ(resumed.reopen_to_append().status, tested.reopened);
    }
}

namespace {

// Writes text under a file size limit of size_limit bytes, which stops a write in the middle of
// a line, as a full disk would.
bool write_with_size_limit(save_file& file, std::string_view text, rlim_t size_limit)
{
    rlimit previous{};
    ::getrlimit(RLIMIT_FSIZE, &previous);
    const auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    small.rlim_cur = size_limit;
    if (::setrlimit(RLIMIT_FSIZE, &small) != 0) {
        ADD_FAILURE() << "cannot set a file size limit";
    }
    const bool written = file.write(text);
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previous_handler);
    return written;
}

} // namespace

TEST(SaveFile, AWriteCutShortLeavesOnlyWholeLines)
{
    temporary_folder folder;
    const std::string name = (folder / "primes.txt").string();
    save_file file;
    ASSERT_EQ(file.create_for_fresh_start(name), open_status::opened);
    ASSERT_TRUE(file.write("2\n3\n5\n"));

    EXPECT_FALSE(write_with_size_limit(file, "7\n11\n13\n", 10));
    EXPECT_EQ(read_file(name), "2\n3\n5\n7\n");
    ASSERT_TRUE(file.write("11\n"));
    EXPECT_EQ(read_file(name), "2\n3\n5\n7\n11\n");
}

// Another program empties the file during a run, then a write fails: the cut-back goes by the
// file as it stands, and never lengthens it.
TEST(SaveFile, AFailedWriteCutsBackTheFileAsItReallyIs)
{
    temporary_folder folder;
    const std::string name = (folder / "primes.txt").string();
    save_file file;
    ASSERT_EQ(file.create_for_fresh_start(name), open_status::opened);
    ASSERT_TRUE(file.write("2\n3\n5\n7\n11\n13\n17\n19\n23\n29\n"));
    std::filesystem::resize_file(name, 0);

    EXPECT_FALSE(write_with_size_limit(file, "31\n37\n41\n", 7));
    EXPECT_EQ(read_file(name), "31\n37\n");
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
    std::filesystem::remove(folder / "renamed.txt");
    EXPECT_FALSE(file.has_name());
}
