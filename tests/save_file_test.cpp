#include "save_file.hpp"

#include "test_support.hpp"

#include <gtest/gtest.h>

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
