#include "save_file.hpp"

#include "test_support.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

TEST(SaveFile, FreshOpenEmptiesTheFileOnlyOnceLocked)
{
    temporary_folder folder;
    const std::string name = (folder / "primes.txt").string();
    write_file(name, "2\n3\n5\n");

    save_file first;
    ASSERT_EQ(open_save_file(name, open_mode::truncate, first), open_status::opened);
    ASSERT_TRUE(write_seed_primes(first));
    ASSERT_TRUE(write_to_save_file(first, "5\n7\n"));

    save_file second;
    EXPECT_EQ(open_save_file(name, open_mode::truncate, second), open_status::in_use);
    file_descriptor reader;
    EXPECT_EQ(open_for_loading(name, reader), open_status::in_use);
    EXPECT_EQ(read_file(name), "2\n3\n5\n7\n");
}

TEST(SaveFile, ResumeLoadsAppendsAndCutsThroughTheLockingDescriptor)
{
    temporary_folder folder;
    const std::string name = (folder / "primes.txt").string();
    write_file(name, "2\n3\n5\n7\n1");

    save_file file;
    ASSERT_EQ(open_for_loading(name, file.lock_holder), open_status::opened);
    std::vector<std::uint32_t> list;
    const std::optional<load_summary> summary = load_save_file(file.lock_holder, list);
    ASSERT_TRUE(summary);
    EXPECT_EQ(list, (std::vector<std::uint32_t>{2, 3, 5, 7}));
    ASSERT_EQ(summary->incomplete_line_offset, 8U);

    ASSERT_EQ(open_save_file(name, open_mode::append, file), open_status::opened);
    ASSERT_TRUE(cut_save_file(file, *summary->incomplete_line_offset));
    ASSERT_TRUE(write_to_save_file(file, "11\n"));
    EXPECT_EQ(read_file(name), "2\n3\n5\n7\n11\n");
    EXPECT_EQ(resume_point(list), 9U);
}

TEST(SaveFile, ReportsWhatCannotBeOpened)
{
    temporary_folder folder;
    file_descriptor reader;
    EXPECT_EQ(open_for_loading((folder / "missing.txt").string(), reader), open_status::failed);
    EXPECT_EQ(open_for_loading(folder.path.string(), reader), open_status::failed);
    save_file file;
    EXPECT_EQ(open_save_file(folder.path.string(), open_mode::truncate, file), open_status::failed);
    EXPECT_EQ(open_save_file((folder / "no" / "such.txt").string(), open_mode::truncate, file), open_status::failed);
    EXPECT_FALSE(std::filesystem::exists(folder / "missing.txt"));
}

TEST(SaveFile, ResumePointIsTheOddNumberAfterTheLastEntry)
{
    const std::pair<std::vector<std::uint32_t>, std::uint64_t> cases[] = {
        {{2, 3, 29}, 31}, {{2}, 3}, {{2, 3}, 5}, {{2, 3, 30}, 31}, {{2, 3, 97, 5}, 7}, {{4294967294U}, 4294967295U},
    };
    for (const auto& [list, expected] : cases) {
        EXPECT_EQ(resume_point(list), expected);
    }
}

TEST(SaveFile, RefusesWhatIsNotARegularFileWithoutWaiting)
{
    temporary_folder folder;
    const std::string pipe = (folder / "pipe").string();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // A pipe without a reader or writer would block an ordinary open for ever.
    file_descriptor reader;
    EXPECT_EQ(open_for_loading(pipe, reader), open_status::failed);
    save_file file;
    EXPECT_EQ(open_save_file(pipe, open_mode::truncate, file), open_status::failed);
    EXPECT_EQ(open_for_loading("/dev/zero", reader), open_status::failed);
}

TEST(SaveFile, AppendRefusesANameNoLongerNamingTheFileRead)
{
    temporary_folder folder;
    const std::string name = (folder / "primes.txt").string();
    write_file(name, "2\n3\n5\n");
    save_file file;
    ASSERT_EQ(open_for_loading(name, file.lock_holder), open_status::opened);
    // Another file takes the name between the load and the append.
    write_file(folder / "other.txt", "2\n");
    std::filesystem::rename(folder / "other.txt", name);
    EXPECT_EQ(open_save_file(name, open_mode::append, file), open_status::failed);
    EXPECT_EQ(read_file(name), "2\n");
}

TEST(SaveFile, AWriteCutShortLeavesOnlyWholeLines)
{
    temporary_folder folder;
    const std::string name = (folder / "primes.txt").string();
    save_file file;
    ASSERT_EQ(open_save_file(name, open_mode::truncate, file), open_status::opened);
    ASSERT_TRUE(write_to_save_file(file, "2\n3\n5\n"));

    // A file size limit stops the next write in the middle of a line.
    rlimit previous{};
    ::getrlimit(RLIMIT_FSIZE, &previous);
    const auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    small.rlim_cur = 10;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = write_to_save_file(file, "7\n11\n13\n");
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previous_handler);

    EXPECT_FALSE(written);
    EXPECT_EQ(read_file(name), "2\n3\n5\n7\n");
    ASSERT_TRUE(write_to_save_file(file, "11\n"));
    EXPECT_EQ(read_file(name), "2\n3\n5\n7\n11\n");
}
