// What a save file does on POSIX systems only: devices and named pipes, files changed behind a
// lock that another program may ignore, writes cut short by a file size limit, the disk space
// set aside for a growing file's writes.

#include "save_file/save_file.hpp"

#include "test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#ifdef __linux__
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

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
    save_file beside_it; // a stream is never locked
    EXPECT_EQ(beside_it.create_for_fresh_start(pipe), open_status::opened);
    ASSERT_TRUE(to_pipe.write_seed_primes());
    EXPECT_TRUE(to_pipe.has_name());
    char received[8] = {};
    EXPECT_EQ(::read(pipe_reader.fd, received, sizeof received), 4);
    EXPECT_EQ(std::string(received), "2\n3\n");

    save_file to_null;
    ASSERT_EQ(to_null.create_for_fresh_start("/dev/null"), open_status::opened);
    save_file null_beside_it;
    EXPECT_EQ(null_beside_it.create_for_fresh_start("/dev/null"), open_status::opened);
    EXPECT_TRUE(to_null.write_seed_primes());
    EXPECT_TRUE(to_null.close());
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
        ASSERT_TRUE(resumed.load(list, most_loadable_numbers));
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

// A write cut short leaves only whole lines, cut back by the file as it stands: after another
// program emptied it during the run, the cut-back never lengthens it. The next write goes on.
TEST(SaveFile, AWriteCutShortLeavesOnlyWholeLines)
{
    struct cut_case {
        const char* name;
        std::string written_before;
        bool emptied_meanwhile;
        std::string cut_write;
        rlim_t size_limit;
        std::string left;
    };
    const cut_case cases[] = {
        {"left alone", "2\n3\n5\n", false, "7\n11\n13\n", 10, "2\n3\n5\n7\n"},
        {"emptied by another program", "2\n3\n5\n7\n11\n13\n17\n19\n23\n29\n", true, "31\n37\n41\n", 7, "31\n37\n"},
    };
    for (const cut_case& tested : cases) {
        SCOPED_TRACE(tested.name);
        temporary_folder folder;
        const std::string name = (folder / "primes.txt").string();
        save_file file;
        ASSERT_EQ(file.create_for_fresh_start(name), open_status::opened);
        ASSERT_TRUE(file.write(tested.written_before));
        if (tested.emptied_meanwhile) {
            std::filesystem::resize_file(name, 0);
        }
        EXPECT_FALSE(write_with_size_limit(file, tested.cut_write, tested.size_limit));
        EXPECT_EQ(read_file(name), tested.left);
        ASSERT_TRUE(file.write("43\n"));
        EXPECT_EQ(read_file(name), tested.left + "43\n");
    }
}

namespace {

// The bytes of the disk blocks that name holds past what its size needs.
std::int64_t bytes_past_end(const std::string& name)
{
    struct stat status {};
    if (::stat(name.c_str(), &status) != 0) {
        return -1;
    }
    const std::int64_t blocks_needed = (status.st_size + status.st_blksize - 1) / status.st_blksize;
    return std::int64_t{status.st_blocks} * 512 - blocks_needed * status.st_blksize;
}

// Writes lines to file in batches of whole lines of about a megabyte, as a run does; false if a
// write fails.
bool write_whole(save_file& file, std::string_view lines)
{
    while (!lines.empty()) {
        const std::size_t batch = lines.find('\n', std::min(lines.size() - 1, std::size_t{1} << 20)) + 1;
        if (!file.write(lines.substr(0, batch))) {
            return false;
        }
        lines.remove_prefix(batch);
    }
    return true;
}

} // namespace

// A file that grows past a few megabytes has the space of its next writes set aside past its
// end while it is written; closed, it gives it back, and a file that a stop left without closing
// gives back what it kept once resumed. The file reads the same throughout.
TEST(SaveFile, SpaceSetAsideForTheWritesIsGivenBackWhenTheFileCloses)
{
    temporary_folder folder;
    const std::string name = (folder / "primes.txt").string();
    const std::string primes = prime_lines_up_to(20'000'000);
    {
        save_file small;
        ASSERT_EQ(small.create_for_fresh_start(name), open_status::opened);
        ASSERT_TRUE(write_whole(small, primes.substr(0, primes.find('\n', 5'000'000) + 1)));
        EXPECT_LE(bytes_past_end(name), 0) << "space set aside for a file of 5 MB";
    }
    // A run stopped from outside: the process ends with the file open, nothing of the program's
    // own ending run.
    const pid_t stopped = ::fork();
    ASSERT_GE(stopped, 0);
    if (stopped == 0) {
        save_file file;
        const bool written = file.create_for_fresh_start(name) == open_status::opened && write_whole(file, primes);
        ::_exit(written ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(stopped, &status, 0), stopped);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    if (bytes_past_end(name) <= 0) {
        GTEST_SKIP() << "this file system sets no space aside";
    }
    EXPECT_EQ(read_file(name), primes);
    EXPECT_GT(bytes_past_end(name), 0) << "the space of a file left without closing";
    EXPECT_LE(bytes_past_end(name), std::int64_t{8} << 20);

    save_file resumed;
    ASSERT_EQ(resumed.open_to_resume(name), open_status::opened);
    prime_list list;
    ASSERT_TRUE(resumed.load(list, most_loadable_numbers));
    ASSERT_EQ(resumed.reopen_to_append().status, open_status::opened);
    ASSERT_TRUE(resumed.write("20000003\n"));
    ASSERT_TRUE(resumed.close());
    EXPECT_LE(bytes_past_end(name), 0);
    EXPECT_EQ(read_file(name), primes + "20000003\n");
}

#ifdef __linux__
// On tmpfs, where the file's pages are memory, no space is set aside: it would cost more than the
// writes save.
TEST(SaveFile, NoSpaceIsSetAsideForAFileInMemory)
{
    char folder_name[] = "/dev/shm/premiers-test-XXXXXX";
    struct statfs system {};
    if (::statfs("/dev/shm", &system) != 0 || system.f_type != TMPFS_MAGIC || ::mkdtemp(folder_name) == nullptr) {
        GTEST_SKIP() << "no tmpfs at /dev/shm to write in";
    }
    struct removed_at_end {
        std::filesystem::path path;
        ~removed_at_end()
        {
            std::error_code failed;
            std::filesystem::remove_all(path, failed);
        }
    } const folder{folder_name};
    const std::string name = (folder.path / "primes.txt").string();
    save_file run;
    ASSERT_EQ(run.create_for_fresh_start(name), open_status::opened);
    ASSERT_TRUE(write_whole(run, prime_lines_up_to(20'000'000)));
    EXPECT_LE(bytes_past_end(name), 0);
}
#endif
