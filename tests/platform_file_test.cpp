#include "platform/file.hpp"

#include "test_support.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

// A file past 4 GB, as a 32-bit build must resume one: sparse, a few lines at its end. Its size,
// its last bytes, a cut and an append all reach past 2^32.
TEST(PlatformFile, AFilePastFourGigabytesIsReadCutAndAppendedToAtItsEnd)
{
    temporary_folder folder;
    const std::string name = (folder / "primes.txt").string();
    const std::string end_lines = "2\n3\n5\n7\n1";
    const std::uint64_t size = (std::uint64_t{1} << 32) + 100;
    {
        const file_descriptor writer(::open(name.c_str(), O_WRONLY | O_CREAT, 0644));
        if (::ftruncate(writer.fd, static_cast<off_t>(size)) != 0) {
            GTEST_SKIP() << "no sparse file past 4 GB here: " << std::strerror(errno);
        }
        const auto end_offset = static_cast<off_t>(size - end_lines.size());
        ASSERT_EQ(::pwrite(writer.fd, end_lines.data(), end_lines.size(), end_offset),
                  static_cast<ssize_t>(end_lines.size()));
    }
    opened_file opened = open_for_resume(name);
    ASSERT_EQ(opened.result, file_open_result::opened);
    ASSERT_TRUE(opened.writable);
    EXPECT_EQ(size_of(opened.file), size);
    std::string end(end_lines.size(), '\0');
    EXPECT_EQ(read_at(opened.file, end.data(), end.size(), size - end.size()), end.size());
    EXPECT_EQ(end, end_lines);

    ASSERT_TRUE(cut_to_size(opened.file, size - 1));
    ASSERT_TRUE(append_whole(opened.file, "11\n"));
    EXPECT_EQ(std::filesystem::file_size(name), size + 2);
    const std::string expected_end = "\n7\n11\n";
    end.assign(expected_end.size(), '\0');
    EXPECT_EQ(read_at(opened.file, end.data(), end.size(), size + 2 - end.size()), end.size());
    EXPECT_EQ(end, expected_end);
}
