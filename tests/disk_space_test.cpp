// The disk space of the save file on a real disk's file system (a small ext4 image): a run on a
// nearly full disk fills it to its last whole line, and the space set aside past the end of a
// growing file is given back however the program ends once it holds the file. Skipped where the
// tests may not make and mount an image.

#include "program_driver.hpp"
#include "transcript_texts.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace transcript;

namespace {

// The bytes the file holds on disk, space set aside past its end included.
std::uint64_t bytes_on_disk(const std::filesystem::path& file)
{
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0) {
        ADD_FAILURE() << "cannot read the status of " << file;
        return 0;
    }
    return std::uint64_t{static_cast<std::uint64_t>(status.st_blocks)} * 512;
}

constexpr std::uint64_t disk_block = 4096;

// The blocks file's bytes fill: what it holds on disk when nothing is set aside past its end.
std::uint64_t blocks_of_its_bytes(const std::filesystem::path& file)
{
    return (std::filesystem::file_size(file) + disk_block - 1) / disk_block * disk_block;
}

// Takes space on disk with a file of its own, up to size bytes, written or not.
void take_space(const std::filesystem::path& file, std::uint64_t size)
{
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::fallocate(fd, 0, 0, static_cast<off_t>(size)), 0);
    ::close(fd);
}

// Sets space aside past the end of file, as a run stopped from outside leaves it.
void set_space_aside_past_end(const std::filesystem::path& file, std::uint64_t size)
{
    const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::fallocate(fd, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(std::filesystem::file_size(file)),
                          static_cast<off_t>(size)),
              0);
    ::close(fd);
}

TEST(DiskSpace, ARunOnANearlyFullDiskFillsItToItsLastWholeLine)
{
    // Disks that a file written without space set aside fills to the last byte its lines can.
    struct disk_case {
        int size_mib;
        int free_mib;
    };
    for (const disk_case disk_size : {disk_case{50, 20}, disk_case{100, 40}}) {
        SCOPED_TRACE(std::to_string(disk_size.free_mib) + " MiB free of " + std::to_string(disk_size.size_mib));
        temporary_folder folder;
        const ext4_disk disk(folder / "disque", disk_size.size_mib);
        if (!disk.mounted) {
            GTEST_SKIP() << "no ext4 image here (" << disk.failure << "): the full disk is not checked";
        }
        take_space(disk.where / "autre.bin", disk.free_bytes() - (std::uint64_t(disk_size.free_mib) << 20));

        const run_result run = run_premiers(disk.where, run_answers(false, 4'294'967'295, 2), 120);
        EXPECT_EQ(run.exit_status, 1) << ending_of(run);
        EXPECT_TRUE(run.output.ends_with(write_failure)) << tail_of(run.output);
        const std::filesystem::path file = disk.where / save_name;
        EXPECT_EQ(disk.free_bytes(), 0u);
        // The next line, of at most ten digits and its line end, could not fit in what is left.
        EXPECT_LT(bytes_on_disk(file) - std::filesystem::file_size(file), 11u);
        const std::string saved = read_file(file);
        ASSERT_TRUE(saved.ends_with('\n'));
        EXPECT_TRUE(saved == prime_lines_up_to(last_line_number(saved)))
            << "the file holds other lines than the primes";
    }
}

TEST(DiskSpace, WhatIsSetAsidePastTheEndIsGivenBackWhereverTheProgramEnds)
{
    // Each resume finds space set aside past the file's end, as a run stopped from outside leaves.
    struct ending_case {
        const char* name;
        std::string input;
    };
    const ending_case endings[] = {
        {"input ends at the limit question", "o\n" + std::string(save_name) + "\n"},
        {"input ends at the display question", "o\n" + std::string(save_name) + "\n2000000\n"},
        {"a run", run_answers(true, 2'000'000, 2)},
    };
    temporary_folder folder;
    const ext4_disk disk(folder / "disque", 64);
    if (!disk.mounted) {
        GTEST_SKIP() << "no ext4 image here (" << disk.failure << "): the space given back is not checked";
    }
    const std::filesystem::path file = disk.where / save_name;
    const run_result first = run_premiers(disk.where, run_answers(false, 1'000'000, 2));
    ASSERT_EQ(first.exit_status, 0) << ending_of(first);
    for (const ending_case& ending : endings) {
        SCOPED_TRACE(ending.name);
        set_space_aside_past_end(file, std::uint64_t{8} << 20);
        ASSERT_GT(bytes_on_disk(file), blocks_of_its_bytes(file));
        const run_result resumed = run_premiers(disk.where, ending.input);
        EXPECT_LE(bytes_on_disk(file), blocks_of_its_bytes(file)) << ending_of(resumed);
    }
    EXPECT_EQ(read_file(file), prime_lines_up_to(2'000'000));
}

} // namespace
