#include "file.hpp"

#include "os_file_calls.hpp"

#include <utility>

namespace {

opened_file failed_open(file_open_result result)
{
    opened_file failed;
    failed.result = result;
    return failed;
}

// A name holding a NUL byte names no file: the system would read only what comes before it, and
// open another file than the one named.
bool names_a_file(const std::string& name)
{
    return name.find('\0') == std::string::npos;
}

} // namespace

os_file::os_file(os_file&& other) noexcept : native_(other.release())
{
}

os_file& os_file::operator=(os_file&& other) noexcept
{
    if (this != &other) {
        if (is_open()) {
            close_native(native_);
        }
        native_ = other.release();
    }
    return *this;
}

os_file::~os_file()
{
    if (is_open()) {
        close_native(native_);
    }
}

std::intptr_t os_file::release()
{
    return std::exchange(native_, closed);
}

bool close_file(os_file& file)
{
    return close_native(file.release());
}

opened_file open_for_fresh_start(const std::string& name)
{
    if (!names_a_file(name)) {
        return failed_open(file_open_result::failed);
    }
    named_open named = open_named(name, open_purpose::fresh_start);
    if (!named.file.is_open()) {
        return failed_open(failure_of_last_open());
    }
    const std::optional<bool> regular = is_regular(named.file);
    // A regular file must be readable too, so that a failed write can be cut back through the one
    // handle held: another one may not be had then.
    if (!regular || (*regular && (!named.readable || is_console_output(named.file)))) {
        return failed_open(file_open_result::failed);
    }
    opened_file opened;
    opened.file = std::move(named.file);
    opened.regular = *regular;
    if (opened.regular) {
        if (const file_open_result locked = lock_exclusively(opened.file); locked != file_open_result::opened) {
            return failed_open(locked);
        }
        // Emptied only once the lock is held. A file found empty then is left as it is: on some
        // file systems (ext4), emptying a file makes closing it write all its data out at once, a
        // long pause after a big run.
        const std::optional<std::uint64_t> size = size_of(opened.file);
        if (!size || (*size != 0 && !cut_to_size(opened.file, 0))) {
            return failed_open(file_open_result::failed);
        }
    }
    opened.result = file_open_result::opened;
    return opened;
}

opened_file open_for_resume(const std::string& name)
{
    // Read-write from the start, so that the run appends through the very file it loaded: no name
    // to open again, which may now be another file's. A file that may not be written is still
    // loaded, and refused when the run would append to it.
    if (!names_a_file(name)) {
        return failed_open(file_open_result::failed);
    }
    opened_file opened;
    named_open named = open_named(name, open_purpose::resume_read_write);
    if (!named.file.is_open()) {
        opened.writable = false;
        named = open_named(name, open_purpose::resume_read_only);
    }
    if (!named.file.is_open()) {
        return failed_open(failure_of_last_open());
    }
    // A device or a pipe has no end to load.
    if (is_regular(named.file) != true || is_console_output(named.file)) {
        return failed_open(file_open_result::failed);
    }
    opened.file = std::move(named.file);
    opened.result = lock_exclusively(opened.file);
    return opened.result == file_open_result::opened ? std::move(opened) : failed_open(opened.result);
}
