// The save file's lock on POSIX systems, where two kinds of lock never see each other on Linux:
// the BSD lock, and the record lock that wine takes for a Windows program (and lockf, and Samba
// for its clients). The save file is held with both.

#include "platform/file.hpp"

#include "test_support.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

enum class lock_kind { record, bsd };

// In a child process: opens name and takes the exclusive lock of the given kind over the whole
// file without waiting, held until the process ends. False when it is refused.
bool lock_whole_file(const std::string& name, lock_kind kind)
{
    const int fd = ::open(name.c_str(), O_RDWR);
    struct flock whole_file {};
    whole_file.l_type = F_WRLCK;
    whole_file.l_whence = SEEK_SET;
    return fd >= 0
        && (kind == lock_kind::record ? ::fcntl(fd, F_SETLK, &whole_file) : ::flock(fd, LOCK_EX | LOCK_NB)) == 0;
}

// Whether another process gets the lock of the given kind on name, without waiting.
bool another_process_locks(const std::string& name, lock_kind kind)
{
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(lock_whole_file(name, kind) ? 0 : 1);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Another process holding a record lock over the whole file, as wine does for a Windows program,
// until the object ends.
class record_lock_elsewhere {
public:
    explicit record_lock_elsewhere(const std::string& name)
    {
        int locked[2];
        int release[2];
        if (::pipe(locked) != 0 || ::pipe(release) != 0) {
            return;
        }
        child_ = ::fork();
        if (child_ == 0) {
            ::close(locked[0]);
            ::close(release[1]);
            const char answer = lock_whole_file(name, lock_kind::record) ? 'y' : 'n';
            [[maybe_unused]] const ssize_t told = ::write(locked[1], &answer, 1);
            char ignored;
            // Held until the test closes its end of the pipe.
            [[maybe_unused]] const ssize_t ended = ::read(release[0], &ignored, 1);
            ::_exit(0);
        }
        ::close(locked[1]);
        ::close(release[0]);
        release_ = release[1];
        char answer = 'n';
        held_ = ::read(locked[0], &answer, 1) == 1 && answer == 'y';
        ::close(locked[0]);
    }

    ~record_lock_elsewhere()
    {
        if (release_ >= 0) {
            ::close(release_);
        }
        if (child_ > 0) {
            ::waitpid(child_, nullptr, 0);
        }
    }

    record_lock_elsewhere(const record_lock_elsewhere&) = delete;
    record_lock_elsewhere& operator=(const record_lock_elsewhere&) = delete;

    bool held() const { return held_; }

private:
    pid_t child_ = -1;
    int release_ = -1;
    bool held_ = false;
};

} // namespace

TEST(PlatformFile, ARecordLockHeldElsewhereRefusesTheFile)
{
    temporary_folder folder;
    const std::string name = (folder / "primes.txt").string();
    write_file(name, "2\n3\n5\n");
    {
        const record_lock_elsewhere other(name);
        ASSERT_TRUE(other.held());
        EXPECT_EQ(open_for_fresh_start(name).result, file_open_result::in_use);
        EXPECT_EQ(open_for_resume(name).result, file_open_result::in_use);
    }
    EXPECT_EQ(read_file(name), "2\n3\n5\n");
    EXPECT_EQ(open_for_resume(name).result, file_open_result::opened);
}

// Both kinds are refused to another process for as long as the open file lasts: for a fresh start,
// for a resume, and after the resume's second handle closed.
TEST(PlatformFile, TheFileIsHeldWithBothKindsOfLock)
{
    temporary_folder folder;
    const std::string name = (folder / "primes.txt").string();
    write_file(name, "2\n3\n5\n");
    const auto refused_both_ways = [&] {
        return !another_process_locks(name, lock_kind::record) && !another_process_locks(name, lock_kind::bsd);
    };
    {
        opened_file fresh = open_for_fresh_start(name);
        ASSERT_EQ(fresh.result, file_open_result::opened);
        EXPECT_TRUE(refused_both_ways());
    }
    {
        opened_file resumed = open_for_resume(name);
        ASSERT_EQ(resumed.result, file_open_result::opened);
        opened_file appender = second_handle(resumed.file);
        ASSERT_EQ(appender.result, file_open_result::opened);
        EXPECT_TRUE(refused_both_ways());
        EXPECT_TRUE(close_file(appender.file));
        EXPECT_TRUE(refused_both_ways());
    }
    EXPECT_TRUE(another_process_locks(name, lock_kind::record));
    EXPECT_TRUE(another_process_locks(name, lock_kind::bsd));
}
