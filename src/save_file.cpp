#include "save_file.hpp"

#include "prime_list_memory.hpp"
#include "stop_signals.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// Large reads keep the load close to the speed of the disk cache.
constexpr std::size_t load_block_size = std::size_t{1} << 20;

// Opens name as a regular file; anything else (a folder, a pipe, a device) is refused. The open
// does not wait, as it would on a pipe without a reader.
file_descriptor open_regular_file(const std::string& name, int flags)
{
    int fd;
    do {
        fd = ::open(name.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
    } while (fd < 0 && errno == EINTR);
    file_descriptor opened(fd);
    struct stat status {};
    if (!opened.is_open() || ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)
        || ::fcntl(fd, F_SETFL, flags & O_APPEND) != 0) {
        return {};
    }
    return opened;
}

bool same_file(int fd, int other_fd)
{
    struct stat status {};
    struct stat other_status {};
    return ::fstat(fd, &status) == 0 && ::fstat(other_fd, &other_status) == 0 && status.st_dev == other_status.st_dev
        && status.st_ino == other_status.st_ino;
}

// Takes the exclusive lock without waiting: a second program is refused, not queued.
open_status lock_exclusively(int fd)
{
    int result;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0) {
        return open_status::opened;
    }
    return errno == EWOULDBLOCK ? open_status::in_use : open_status::failed;
}

std::optional<std::uint64_t> file_size(int fd)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(status.st_size);
}

} // namespace

file_descriptor::file_descriptor(file_descriptor&& other) noexcept : fd(std::exchange(other.fd, -1)) {}

file_descriptor& file_descriptor::operator=(file_descriptor&& other) noexcept
{
    if (this != &other) {
        if (fd >= 0) {
            ::close(fd);
        }
        fd = std::exchange(other.fd, -1);
    }
    return *this;
}

file_descriptor::~file_descriptor()
{
    if (fd >= 0) {
        ::close(fd);
    }
}

open_status open_for_loading(const std::string& name, file_descriptor& file)
{
    file_descriptor opened = open_regular_file(name, O_RDONLY);
    if (!opened.is_open()) {
        return open_status::failed;
    }
    const open_status locked = lock_exclusively(opened.fd);
    if (locked == open_status::opened) {
        file = std::move(opened);
    }
    return locked;
}

open_status open_save_file(const std::string& name, open_mode mode, save_file& file)
{
    // Never O_TRUNC: the file is emptied only once this program holds the lock. Always
    // O_APPEND: every write lands at the end, also after the file was cut back.
    file_descriptor opened = open_regular_file(name, O_WRONLY | O_CREAT | O_APPEND);
    if (!opened.is_open()) {
        return open_status::failed;
    }
    // The name may have been removed or replaced since it was read and locked: appending to
    // another file would lose the primes loaded from the first and escape the lock.
    if (mode == open_mode::append && !same_file(opened.fd, file.lock_holder.fd)) {
        return open_status::failed;
    }
    if (mode == open_mode::truncate) {
        const open_status locked = lock_exclusively(opened.fd);
        if (locked != open_status::opened) {
            return locked;
        }
        if (::ftruncate(opened.fd, 0) != 0) {
            return open_status::failed;
        }
    }
    const std::optional<std::uint64_t> size = file_size(opened.fd);
    if (!size) {
        return open_status::failed;
    }
    file.output = std::move(opened);
    file.size = *size;
    return open_status::opened;
}

bool write_to_save_file(save_file& file, std::string_view text)
{
    const stop_signals_held held;
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t result = ::write(file.output.fd, text.data() + written, text.size() - written);
        if (result < 0 && errno == EINTR) {
            continue;
        }
        if (result <= 0) {
            const std::size_t whole = text.substr(0, written).rfind('\n');
            const std::uint64_t kept = whole == std::string_view::npos ? 0 : whole + 1;
            cut_save_file(file, file.size + kept);
            return false;
        }
        written += static_cast<std::size_t>(result);
    }
    file.size += text.size();
    return true;
}

bool close_save_file(save_file& file)
{
    // Some file systems report a failed write only when the file is closed.
    const int fd = std::exchange(file.output.fd, -1);
    return ::close(fd) == 0;
}

bool write_seed_primes(save_file& file)
{
    return write_to_save_file(file, "2\n3\n");
}

bool cut_save_file(save_file& file, std::uint64_t size)
{
    if (::ftruncate(file.output.fd, static_cast<off_t>(size)) != 0) {
        return false;
    }
    file.size = size;
    return true;
}

std::optional<load_summary> load_save_file(const file_descriptor& file, std::vector<std::uint32_t>& prime_list)
{
    // A line that holds a number takes at least two bytes: this bounds the count. A save file of
    // every 32-bit prime holds fewer than 2^28 of them; past that the list grows as it must.
    if (const std::optional<std::uint64_t> size = file_size(file.fd)) {
        constexpr std::uint64_t largest_reservation = std::uint64_t{1} << 28;
        reserve_prime_list(prime_list, static_cast<std::size_t>(std::min(*size / 2 + 1, largest_reservation)));
    }
    save_text_reader reader;
    std::vector<char> block(load_block_size);
    for (;;) {
        const ssize_t count = ::read(file.fd, block.data(), block.size());
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return std::nullopt;
        }
        if (count == 0) {
            return finish_save_text(reader, prime_list);
        }
        read_save_text(reader, std::string_view(block.data(), static_cast<std::size_t>(count)), prime_list);
    }
}

std::uint64_t resume_point(const std::vector<std::uint32_t>& prime_list)
{
    const std::uint64_t next = std::uint64_t{prime_list.back()} + 1;
    return next % 2 == 0 ? next + 1 : next;
}
