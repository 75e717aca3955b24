#include "file.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

int fd_of(const os_file& file)
{
    return static_cast<int>(file.native());
}

// Why an open failed: running out of descriptors has a message of its own.
file_open_result failure_of_open()
{
    return errno == EMFILE || errno == ENFILE ? file_open_result::too_many_files : file_open_result::failed;
}

opened_file failed_open(file_open_result result)
{
    opened_file failed;
    failed.result = result;
    return failed;
}

// Opens name without waiting, as an open would on a pipe without a reader, then lets the
// descriptor block like any other. On failure errno tells why.
os_file open_without_waiting(const std::string& name, int flags)
{
    int fd;
    do {
        fd = ::open(name.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
    } while (fd < 0 && errno == EINTR);
    os_file opened(fd);
    if (!opened.is_open() || ::fcntl(fd, F_SETFL, flags & O_APPEND) != 0) {
        return {};
    }
    return opened;
}

std::optional<struct stat> status_of(int fd)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        return std::nullopt;
    }
    return status;
}

bool same_file(int fd, int other_fd)
{
    const std::optional<struct stat> status = status_of(fd);
    const std::optional<struct stat> other_status = status_of(other_fd);
    return status && other_status && status->st_dev == other_status->st_dev && status->st_ino == other_status->st_ino;
}

// A regular file that the console's output or error is written to (premiers > file): console
// text would land among the primes, and a fresh start would empty what the console wrote.
bool is_console_output(int fd)
{
    return same_file(fd, STDOUT_FILENO) || same_file(fd, STDERR_FILENO);
}

// Takes the exclusive lock without waiting: a second program is refused, not queued.
file_open_result lock_exclusively(int fd)
{
    int result;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0) {
        return file_open_result::opened;
    }
    return errno == EWOULDBLOCK ? file_open_result::in_use : file_open_result::failed;
}

// How a fresh start opens name: a regular file for reading too, so that a failed write can be
// cut back through the one descriptor held (another one may not be had); a device or a named
// pipe for writing only, since reading a named pipe would make the program its own reader.
int fresh_open_flags(const std::string& name)
{
    struct stat status {};
    const bool stream = ::stat(name.c_str(), &status) == 0 && !S_ISREG(status.st_mode);
    return (stream ? O_WRONLY : O_RDWR) | O_CREAT | O_APPEND;
}

} // namespace

os_file::os_file(os_file&& other) noexcept : native_(other.release())
{
}

os_file& os_file::operator=(os_file&& other) noexcept
{
    if (this != &other) {
        if (is_open()) {
            ::close(fd_of(*this));
        }
        native_ = other.release();
    }
    return *this;
}

os_file::~os_file()
{
    if (is_open()) {
        ::close(fd_of(*this));
    }
}

std::intptr_t os_file::release()
{
    return std::exchange(native_, closed);
}

opened_file open_for_fresh_start(const std::string& name)
{
    // Never O_TRUNC: the file is emptied only once this program holds the lock. Always
    // O_APPEND: every write lands at the end, also after the file was cut back.
    const int flags = fresh_open_flags(name);
    opened_file opened;
    opened.file = open_without_waiting(name, flags);
    if (!opened.file.is_open()) {
        return failed_open(failure_of_open());
    }
    const int fd = fd_of(opened.file);
    const std::optional<struct stat> status = status_of(fd);
    // A name that changed kind between the look and the open is refused: a named pipe opened for
    // reading too would never lack a reader, a regular file for writing only could not be cut back.
    if (!status || S_ISREG(status->st_mode) != ((flags & O_ACCMODE) == O_RDWR)) {
        return failed_open(file_open_result::failed);
    }
    opened.regular = S_ISREG(status->st_mode);
    if (opened.regular) {
        if (is_console_output(fd)) {
            return failed_open(file_open_result::failed);
        }
        if (const file_open_result locked = lock_exclusively(fd); locked != file_open_result::opened) {
            return failed_open(locked);
        }
        // A file found empty once locked is left as it is: on some file systems (ext4), emptying
        // a file makes closing it write all its data out at once, a long pause after a big run.
        const std::optional<struct stat> locked_status = status_of(fd);
        if (!locked_status || (locked_status->st_size != 0 && !cut_to_size(opened.file, 0))) {
            return failed_open(file_open_result::failed);
        }
    }
    opened.result = file_open_result::opened;
    return opened;
}

opened_file open_for_resume(const std::string& name)
{
    // Read-write from the start, so that the run appends through the very file it loaded: no name
    // to open again, which may now be another file's, and no /proc, which not every system has.
    // The append flag does not affect the loading, which reads at given offsets.
    opened_file opened;
    opened.file = open_without_waiting(name, O_RDWR | O_APPEND);
    if (!opened.file.is_open()) {
        opened.writable = false;
        opened.file = open_without_waiting(name, O_RDONLY);
    }
    if (!opened.file.is_open()) {
        return failed_open(failure_of_open());
    }
    const int fd = fd_of(opened.file);
    const std::optional<struct stat> status = status_of(fd);
    // A device or a pipe has no end to load.
    if (!status || !S_ISREG(status->st_mode) || is_console_output(fd)) {
        return failed_open(file_open_result::failed);
    }
    opened.result = lock_exclusively(fd);
    return opened.result == file_open_result::opened ? std::move(opened) : failed_open(opened.result);
}

opened_file second_handle(const os_file& file)
{
    opened_file opened;
    opened.file = os_file(::fcntl(fd_of(file), F_DUPFD_CLOEXEC, 0));
    opened.result = opened.file.is_open() ? file_open_result::opened : failure_of_open();
    return opened;
}

std::optional<std::size_t> read_at(const os_file& file, char* buffer, std::size_t size, std::uint64_t offset)
{
    for (;;) {
        const ssize_t count = ::pread(fd_of(file), buffer, size, static_cast<off_t>(offset));
        if (count >= 0) {
            return static_cast<std::size_t>(count);
        }
        if (errno != EINTR) {
            return std::nullopt;
        }
    }
}

bool append_whole(const os_file& file, std::string_view text)
{
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t result = ::write(fd_of(file), text.data() + written, text.size() - written);
        if (result < 0 && errno == EINTR) {
            continue;
        }
        if (result <= 0) {
            return false;
        }
        written += static_cast<std::size_t>(result);
    }
    return true;
}

bool cut_to_size(const os_file& file, std::uint64_t size)
{
    return ::ftruncate(fd_of(file), static_cast<off_t>(size)) == 0;
}

std::optional<std::uint64_t> size_of(const os_file& file)
{
    const std::optional<struct stat> status = status_of(fd_of(file));
    if (!status) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(status->st_size);
}

std::optional<bool> still_named(const os_file& file)
{
    const std::optional<struct stat> status = status_of(fd_of(file));
    if (!status) {
        return std::nullopt;
    }
    return status->st_nlink > 0;
}

bool close_file(os_file& file)
{
    return ::close(static_cast<int>(file.release())) == 0;
}
