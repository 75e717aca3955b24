#include "file.hpp"

#include "os_file_calls.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#ifdef __linux__
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

namespace {

// The room a disk keeps for the writes themselves: below it, no space is set aside.
constexpr std::uint64_t room_left_to_writes = std::uint64_t{512} << 20;

int fd_of(const os_file& file)
{
    return static_cast<int>(file.native());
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

// Retries a call that a signal interrupted; on failure errno tells why.
template <typename Call>
int retried(Call call)
{
    int result;
    do {
        result = call();
    } while (result != 0 && errno == EINTR);
    return result;
}

// A record lock over the whole file: a write lock, or a read lock on a descriptor that may only
// read, which a write lock refuses as well. The open file's own where the system has such locks
// (Linux): it then lasts as long as the open file does, whichever of its descriptors closes first.
int lock_records(int fd)
{
    struct flock whole_file {};
    whole_file.l_type = (::fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDONLY ? F_RDLCK : F_WRLCK;
    whole_file.l_whence = SEEK_SET;
#if defined(F_OFD_SETLK)
    return retried([&] { return ::fcntl(fd, F_OFD_SETLK, &whole_file); });
#else
    return retried([&] { return ::fcntl(fd, F_SETLK, &whole_file); });
#endif
}

} // namespace

named_open open_named(const std::string& name, open_purpose purpose)
{
    named_open named;
    switch (purpose) {
    case open_purpose::fresh_start: {
        // Never O_TRUNC: the file is emptied only once this program holds the lock. Always
        // O_APPEND: every write lands at the end, also after the file was cut back. A device or a
        // named pipe for writing only: reading a named pipe would make the program its own reader.
        struct stat status {};
        named.readable = !(::stat(name.c_str(), &status) == 0 && !S_ISREG(status.st_mode));
        named.file = open_without_waiting(name, (named.readable ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND);
        // A name that became a named pipe between the look and the open: opened for reading too,
        // it would never lack a reader.
        if (named.file.is_open() && named.readable && is_regular(named.file) != true) {
            named.file = {};
            errno = EINVAL;
        }
        break;
    }
    case open_purpose::resume_read_write:
        // The append flag does not affect the loading, which reads at given offsets.
        named.readable = true;
        named.file = open_without_waiting(name, O_RDWR | O_APPEND);
        break;
    case open_purpose::resume_read_only:
        named.readable = true;
        named.file = open_without_waiting(name, O_RDONLY);
        break;
    }
    return named;
}

file_open_result failure_of_last_open()
{
    return errno == EMFILE || errno == ENFILE ? file_open_result::too_many_files : file_open_result::failed;
}

std::optional<bool> is_regular(const os_file& file)
{
    const std::optional<struct stat> status = status_of(fd_of(file));
    if (!status) {
        return std::nullopt;
    }
    return S_ISREG(status->st_mode);
}

bool is_console_output(const os_file& file)
{
    return same_file(fd_of(file), STDOUT_FILENO) || same_file(fd_of(file), STDERR_FILENO);
}

// Held with both kinds of lock POSIX systems have, which never see each other on Linux: the BSD
// lock, and a record lock, the kind that wine takes for a Windows program on this file (as Samba
// does for its clients, and lockf and most tools that lock). Either one held elsewhere refuses it.
file_open_result lock_exclusively(const os_file& file)
{
    const int fd = fd_of(file);
    if (retried([&] { return ::flock(fd, LOCK_EX | LOCK_NB); }) != 0) {
        return errno == EWOULDBLOCK ? file_open_result::in_use : file_open_result::failed;
    }
    if (lock_records(fd) != 0) {
        return errno == EAGAIN || errno == EACCES ? file_open_result::in_use : file_open_result::failed;
    }
    return file_open_result::opened;
}

bool close_native(std::intptr_t native)
{
    return ::close(static_cast<int>(native)) == 0;
}

opened_file second_handle(const os_file& file)
{
    opened_file opened;
    opened.file = os_file(::fcntl(fd_of(file), F_DUPFD_CLOEXEC, 0));
    opened.result = opened.file.is_open() ? file_open_result::opened : failure_of_last_open();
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

bool append_whole(const os_file& file, std::span<const std::string_view> texts)
{
    // The texts not yet written whole: from texts[next], of which done bytes are written.
    std::size_t next = 0;
    std::size_t done = 0;
    while (true) {
        while (next < texts.size() && done == texts[next].size()) {
            ++next;
            done = 0;
        }
        if (next == texts.size()) {
            return true;
        }
        std::array<iovec, 16> pieces{};
        std::size_t count = 0;
        for (std::size_t text = next; text < texts.size() && count < pieces.size(); ++text) {
            const std::size_t skipped = text == next ? done : 0;
            pieces[count++] = {const_cast<char*>(texts[text].data() + skipped), texts[text].size() - skipped};
        }
        const ssize_t result = ::writev(fd_of(file), pieces.data(), static_cast<int>(count));
        if (result < 0 && errno == EINTR) {
            continue;
        }
        if (result <= 0) {
            return false;
        }
        for (auto written = static_cast<std::size_t>(result); written > 0;) {
            const std::size_t taken = std::min(written, texts[next].size() - done);
            done += taken;
            written -= taken;
            if (done == texts[next].size()) {
                ++next;
                done = 0;
            }
        }
    }
}

// Lines end with a line feed alone here: bytes and text are written alike.
bool append_bytes(const os_file& file, std::string_view bytes)
{
    return append_whole(file, {&bytes, 1});
}

bool cut_to_size(const os_file& file, std::uint64_t size)
{
    return ::ftruncate(fd_of(file), static_cast<off_t>(size)) == 0;
}

void set_space_aside(const os_file& file, std::size_t appended)
{
#ifdef __linux__
    constexpr off_t step = off_t{8} << 20;
    // Opened to append: the offset is the end.
    const off_t end = ::lseek(fd_of(file), 0, SEEK_CUR);
    if (end <= 0 || (end - static_cast<off_t>(appended)) / step == end / step) {
        return;
    }
    struct statfs system {};
    if (::fstatfs(fd_of(file), &system) != 0) {
        return;
    }
    // In memory (tmpfs), setting space aside takes and clears the pages at once, which costs more
    // than the writes save.
    if (system.f_type == TMPFS_MAGIC) {
        return;
    }
    // Near a disk's end the room is left to the writes themselves. Space set aside there splits
    // the file into more pieces than its writes alone would, and ext4 then keeps the last hundred
    // kilobytes or so of the disk from them; a step only part of which could be had would end the
    // run a step early.
    if (static_cast<std::uint64_t>(system.f_bavail) * static_cast<std::uint64_t>(system.f_bsize)
        < room_left_to_writes) {
        return;
    }
    // Kept past the end, the space changes neither the file's size nor what it reads.
    if (::fallocate(fd_of(file), FALLOC_FL_KEEP_SIZE, end, step) != 0) {
        // The disk filled meanwhile: the part of the step it gave goes back to the writes.
        static_cast<void>(give_back_space_aside(file));
    }
#else
    static_cast<void>(file);
    static_cast<void>(appended);
#endif
}

bool give_back_space_aside(const os_file& file)
{
    const std::optional<struct stat> status = status_of(fd_of(file));
    if (!status) {
        return false;
    }
    // Only a regular file has space set aside.
    if (!S_ISREG(status->st_mode)) {
        return true;
    }
    // Blocks past the end: cut to its own size, the file gives them back.
    const auto block = static_cast<std::uint64_t>(status->st_blksize);
    const auto size = static_cast<std::uint64_t>(status->st_size);
    const bool blocks_past_end =
        block != 0 && static_cast<std::uint64_t>(status->st_blocks) * 512 > (size + block - 1) / block * block;
    return !blocks_past_end || ::ftruncate(fd_of(file), status->st_size) == 0;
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
