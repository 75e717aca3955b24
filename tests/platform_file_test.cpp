#include "platform/file.hpp"

#include "test_support.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

// A file past 4 GB, as a 32-bit build must resume one: a few lines at its end, the rest a hole
// where the file system makes one. Its size, its last bytes, a cut and an append all reach past
// 2^32.
TEST(PlatformFile, AFilePastFourGigabytesIsReadCutAndAppendedToAtItsEnd)
{
    temporary_folder folder;
    const std::string name = (folder / "primes.txt").string();
    const std::string end_lines = "2\n3\n5\n7\n1";
    const std::uint64_t size = (std::uint64_t{1} << 32) + 100;
    write_file(name, "");
    std::error_code failed;
    std::filesystem::resize_file(name, size, failed);
    if (failed) {
        GTEST_SKIP() << "no file past 4 GB here: " << failed.message();
    }
    {
        std::fstream writer(name, std::ios::binary | std::ios::in | std::ios::out);
        writer.seekp(static_cast<std::streamoff>(size - end_lines.size()));
        writer.write(end_lines.data(), static_cast<std::streamsize>(end_lines.size()));
        ASSERT_TRUE(writer.good());
    }
    opened_file opened = open_for_resume(name);
    ASSERT_EQ(opened.result, file_open_result::opened);
    ASSERT_TRUE(opened.writable);
    EXPECT_EQ(size_of(opened.file), size);
    std::string end(end_lines.size(), '\0');
    EXPECT_EQ(read_at(opened.file, end.data(), end.size(), size - end.size()), end.size());
    EXPECT_EQ(end, end_lines);

    ASSERT_TRUE(cut_to_size(opened.file, size - 1));
    ASSERT_TRUE(append_bytes(opened.file, "11\n"));
    EXPECT_EQ(size_of(opened.file), size + 2);
    const std::string expected_end = "\n7\n11\n";
    end.assign(expected_end.size(), '\0');
    EXPECT_EQ(read_at(opened.file, end.data(), end.size(), size + 2 - end.size()), end.size());
    EXPECT_EQ(end, expected_end);
}

// The lock keeps out every other open of the file, this program's or another's, for a fresh start
// as for a resume, until the open file's last handle closes: closing the second handle, which
// the run appends through, leaves it held.
TEST(PlatformFile, TheLockHoldsUntilTheOpenFileCloses)
{
    temporary_folder folder;
    const std::string name = (folder / "primes.txt").string();
    write_file(name, "2\n3\n");
    opened_file first = open_for_resume(name);
    ASSERT_EQ(first.result, file_open_result::opened);
    opened_file appender = second_handle(first.file);
    ASSERT_EQ(appender.result, file_open_result::opened);
    EXPECT_EQ(open_for_fresh_start(name).result, file_open_result::in_use);
    EXPECT_EQ(open_for_resume(name).result, file_open_result::in_use);
    const std::string_view line = "5\n";
    ASSERT_TRUE(append_whole(appender.file, {&line, 1}));
    EXPECT_TRUE(close_file(appender.file));
    EXPECT_EQ(open_for_resume(name).result, file_open_result::in_use);
    EXPECT_TRUE(close_file(first.file));
    EXPECT_EQ(open_for_resume(name).result, file_open_result::opened);
    EXPECT_EQ(read_file(name), "2\n3\n" + with_program_line_ends("5\n"));
}

// A file the program may not write is still opened for a resume, to be read only, and locked.
TEST(PlatformFile, AFileThatMayNotBeWrittenIsOpenedToBeRead)
{
    temporary_folder folder;
    const std::string name = (folder / "primes.txt").string();
    write_file(name, "2\n3\n");
    using std::filesystem::perms;
    std::filesystem::permissions(name, perms::owner_read | perms::group_read | perms::others_read);
    if (std::ofstream(name, std::ios::app).is_open()) {
        GTEST_SKIP() << "read-only files may be written here (as the superuser)";
    }
    opened_file opened = open_for_resume(name);
    ASSERT_EQ(opened.result, file_open_result::opened);
    EXPECT_FALSE(opened.writable);
    std::string text(4, '\0');
    EXPECT_EQ(read_at(opened.file, text.data(), text.size(), 0), 4u);
    EXPECT_EQ(text, "2\n3\n");
    EXPECT_FALSE(append_bytes(opened.file, "5\n"));
    EXPECT_EQ(open_for_resume(name).result, file_open_result::in_use);
}
