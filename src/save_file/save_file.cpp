#include "save_file.hpp"

#include "file_loading.hpp"
#include "stop_signals.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <string>
#include <unistd.h>
#include <utility>

namespace {

// The last bytes the loading read are kept: enough to tell a rewritten end from the one loaded.
constexpr std::size_t end_kept = 4096;

void remember_end_read(save_file& file, std::string_view text)
{
    file.size_read += text.size();
    file.end_read.append(text.substr(text.size() - std::min(text.size(), end_kept)));
    file.end_read.erase(0, file.end_read.size() - std::min(file.end_read.size(), end_kept));
}

// Whether the file still ends as the loading read it: the same size and the same last bytes.
bool ends_as_read(const save_file& file, const struct stat& status)
{
    if (static_cast<std::uint64_t>(status.st_size) != file.size_read) {
        return false;
    }
    std::string end(file.end_read.size(), '\0');
    const ssize_t count =
        ::pread(file.lock_holder.fd, end.data(), end.size(), static_cast<off_t>(file.size_read - end.size()));
    return count == static_cast<ssize_t>(end.size()) && end == file.end_read;
}

// Why an open failed: running out of descriptors has a message of its own.
open_status failure_of_open()
{
    return errno == EMFILE || errno == ENFILE ? open_status::too_many_files : open_status::failed;
}

// Opens name without waiting, as an open would on a pipe without a reader, then lets the
// descriptor block like any other. On failure errno tells why.
file_descriptor open_without_waiting(const std::string& name, int flags)
{
    int fd;
    do {
        fd = ::open(name.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
    } while (fd < 0 && errno == EINTR);
    file_descriptor opened(fd);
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

// How a fresh start opens name: a regular file for reading too, so that a failed write can be
// cut back through the one descriptor held (another one may not be had); a device or a named
// pipe for writing only, since reading a named pipe would make the program its own reader.
int fresh_open_flags(const std::string& name)
{
    struct stat status {};
    const bool stream = ::stat(name.c_str(), &status) == 0 && !S_ISREG(status.st_mode);
    return (stream ? O_WRONLY : O_RDWR) | O_CREAT | O_APPEND;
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

bool cut_file(int fd, std::uint64_t size)
{
    return ::ftruncate(fd, static_cast<off_t>(size)) == 0;
}

// The descriptor a regular save file is read through: the one the resume loaded it from, or
// else the output, opened for reading too. No new descriptor is needed when a write fails.
int reading_descriptor(const save_file& file)
{
    return file.lock_holder.is_open() ? file.lock_holder.fd : file.output.fd;
}

// The size of the file up to the end of its last whole line, read from the file itself: another
// program may have changed it meanwhile. Nothing when it cannot be read back.
std::optional<std::uint64_t> whole_lines_size(int reader)
{
    const std::optional<struct stat> status = status_of(reader);
    if (!status) {
        return std::nullopt;
    }
    char tail[4096];
    for (auto end = static_cast<std::uint64_t>(status->st_size); end > 0;) {
        const std::uint64_t start = end > sizeof tail ? end - sizeof tail : 0;
        const ssize_t count = ::pread(reader, tail, static_cast<std::size_t>(end - start), static_cast<off_t>(start));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return std::nullopt;
        }
        const std::string_view text(tail, static_cast<std::size_t>(count));
        if (const std::size_t line_feed = text.rfind('\n'); line_feed != std::string_view::npos) {
            return start + line_feed + 1;
        }
        end = start;
    }
    return 0;
}

open_status open_to_append(save_file& file)
{
    const std::optional<struct stat> status = status_of(file.lock_holder.fd);
    if (!status) {
        return open_status::failed;
    }
    // What would be appended to a file without a name would be lost.
    if (status->st_nlink == 0) {
        return open_status::deleted;
    }
    // Appending after lines the loading did not read would put primes out of order or twice.
    if (!ends_as_read(file, *status)) {
        return open_status::changed;
    }
    // Loaded read-only: the file may not be written (its permissions, a read-only disk).
    if ((::fcntl(file.lock_holder.fd, F_GETFL) & O_ACCMODE) != O_RDWR) {
        return open_status::failed;
    }
    // Through the file loaded, not its name: the name may now be another file's or no file's,
    // and a resume creates nothing. A second descriptor of the same open file rather than the
    // loading's own, so that closing the output at the end of the run, which reports a late
    // write error, leaves the lock held by the first.
    file_descriptor opened(::fcntl(file.lock_holder.fd, F_DUPFD_CLOEXEC, 0));
    if (!opened.is_open()) {
        return failure_of_open();
    }
    file.output = std::move(opened);
    return open_status::opened;
}

// Opens the file to resume for reading and appending when it may be written, so that the run
// appends through the very file it loaded: no name to open again (it may have changed) and no
// /proc (not every system has one). Otherwise read-only, failing as a read-only open fails: such a
// file is still loaded, and refused once it is to be appended to. The append flag is set from the
// start since the loading reads at given offsets, which it does not affect.
file_descriptor open_resumed_file(const std::string& name)
{
    file_descriptor opened = open_without_waiting(name, O_RDWR | O_APPEND);
    return opened.is_open() ? std::move(opened) : open_without_waiting(name, O_RDONLY);
}

} // namespace

file_descriptor::file_descriptor(file_descriptor&& other) noexcept : fd(std::exchange(other.fd, -1))
{
}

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

open_status open_to_resume(const std::string& name, save_file& file)
{
    file_descriptor opened = open_resumed_file(name);
    if (!opened.is_open()) {
        return failure_of_open();
    }
    const std::optional<struct stat> status = status_of(opened.fd);
    if (!status || !S_ISREG(status->st_mode) || is_console_output(opened.fd)) {
        return open_status::failed;
    }
    const open_status locked = lock_exclusively(opened.fd);
    if (locked == open_status::opened) {
        file.lock_holder = std::move(opened);
    }
    return locked;
}

std::optional<load_summary> load_save_file(save_file& file, prime_list& primes, std::uint64_t most_numbers)
{
    std::optional<load_summary> loaded = load_file_text(
        file.lock_holder.fd, primes, most_numbers, [&file](std::string_view text) { remember_end_read(file, text); });
    if (loaded) {
        file.loaded = *loaded;
    }
    return loaded;
}

open_status open_save_file(const std::string& name, save_file& file)
{
    // Never O_TRUNC: the file is emptied only once this program holds the lock. Always
    // O_APPEND: every write lands at the end, also after the file was cut back.
    const int flags = fresh_open_flags(name);
    file_descriptor opened = open_without_waiting(name, flags);
    if (!opened.is_open()) {
        return failure_of_open();
    }
    const std::optional<struct stat> status = status_of(opened.fd);
    // A name that changed kind between the look and the open is refused: a named pipe opened for
    // reading too would never lack a reader, a regular file for writing only could not be cut back.
    if (!status || S_ISREG(status->st_mode) != ((flags & O_ACCMODE) == O_RDWR)) {
        return open_status::failed;
    }
    if (S_ISREG(status->st_mode)) {
        if (is_console_output(opened.fd)) {
            return open_status::failed;
        }
        const open_status locked = lock_exclusively(opened.fd);
        if (locked != open_status::opened) {
            return locked;
        }
        // A file found empty once locked is left as it is: on some file systems (ext4), emptying
        // a file makes closing it write all its data out at once, a long pause after a big run.
        const std::optional<struct stat> locked_status = status_of(opened.fd);
        if (!locked_status || (locked_status->st_size != 0 && !cut_file(opened.fd, 0))) {
            return open_status::failed;
        }
    }
    file.output = std::move(opened);
    file.regular = S_ISREG(status->st_mode);
    return open_status::opened;
}

reopened_file reopen_to_append(save_file& file)
{
    reopened_file reopened{open_to_append(file)};
    if (reopened.status != open_status::opened) {
        return reopened;
    }
    const load_summary& loaded = file.loaded;
    bool written = true;
    if (!loaded.has_non_blank_line) {
        written = cut_file(file.output.fd, 0) && write_seed_primes(file);
    } else if (loaded.incomplete_line_offset) {
        written = cut_file(file.output.fd, *loaded.incomplete_line_offset);
        reopened.incomplete_line_removed = written;
    } else if (loaded.last_line_feed_missing) {
        written = write_to_save_file(file, "\n");
    }
    if (!written) {
        reopened.status = open_status::write_failed;
    }
    return reopened;
}

bool write_to_save_file(save_file& file, std::string_view text)
{
    // A stream has no file to keep in whole lines, and its write may block for good on a reader
    // that stopped reading: the stop signals must still end the program then.
    std::optional<stop_signals_held> signals_held;
    if (file.regular) {
        signals_held.emplace();
    }
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t result = ::write(file.output.fd, text.data() + written, text.size() - written);
        if (result < 0 && errno == EINTR) {
            continue;
        }
        if (result <= 0) {
            if (file.regular) {
                // Cut back, never lengthen: when the end cannot be read back, the next resume
                // removes an unfinished last line instead.
                if (const std::optional<std::uint64_t> whole = whole_lines_size(reading_descriptor(file))) {
                    cut_file(file.output.fd, *whole);
                }
            }
            return false;
        }
        written += static_cast<std::size_t>(result);
    }
    return true;
}

bool save_file_has_name(const save_file& file)
{
    const std::optional<struct stat> status = status_of(file.output.fd);
    return !file.regular || !status || status->st_nlink > 0;
}

bool close_save_file(save_file& file)
{
    // Some file systems report a failed write only when the file is closed.
    const int fd = std::exchange(file.output.fd, -1);
    return ::close(fd) == 0;
}

bool write_seed_primes(save_file& file)
{
    const search_start start = fresh_start();
    std::string lines;
    for (const std::uint32_t seed : start.primes.first_entries()) {
        lines += std::to_string(seed) + '\n';
    }
    return write_to_save_file(file, lines);
}
