#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The save file's calls to the operating system: opening it for a fresh start or a resume,
// locking it against a second program (of this build or another, on a shared file), reading it
// at an offset, appending whole writes, cutting it back, and asking what it is (its size, whether
// it still has a name).

// An open file of the operating system, closed when it goes out of scope.
class os_file {
public:
    os_file() = default;
    explicit os_file(std::intptr_t native) : native_(native) {}
    os_file(os_file&& other) noexcept;
    os_file& operator=(os_file&& other) noexcept;
    os_file(const os_file&) = delete;
    os_file& operator=(const os_file&) = delete;
    ~os_file();

    bool is_open() const { return native_ != closed; }
    // The descriptor or handle, for the platform's own files only.
    std::intptr_t native() const { return native_; }
    // Gives up the descriptor or handle, which the caller then closes.
    std::intptr_t release();

    static constexpr std::intptr_t closed = -1;

private:
    std::intptr_t native_ = closed;
};

enum class file_open_result {
    opened,
    failed,
    in_use,         // another program holds the lock
    too_many_files, // no descriptor or handle left to open it with
};

struct opened_file {
    file_open_result result = file_open_result::failed;
    os_file file;
    // A regular file, as opposed to a device or a pipe, which are written as a stream: never
    // locked, emptied or cut.
    bool regular = true;
    // A resumed file that may be appended to; one that may not is still opened to be read.
    bool writable = true;
};

// The names below are the user's text, as typed: on Windows, bytes in the console's input code
// page (the OEM code page, which a console starts in, when the program has none), turned into the
// system's own wide names.

// Opens the save file of a fresh start without ever waiting. A regular file is created, or
// emptied once the lock is held, and opened for reading too, so that a failed write can be cut
// back through the one handle held; refused when the console's output or error goes to it. A
// device or a named pipe with a reader is opened for writing as it is.
opened_file open_for_fresh_start(const std::string& name);

// Opens an existing regular file to resume, locked for as long as it stays open, for reading and
// appending when it may be written, else for reading only. Never creates a file. Refused when the
// console's output or error goes to it.
opened_file open_for_resume(const std::string& name);

// A second handle of the same open file, for appending through: what the first was loaded from,
// whatever its name now. Its closing, which reports a late write error, leaves the first's lock.
opened_file second_handle(const os_file& file);

// Reads up to size bytes at offset; 0 at the end of the file, nothing when it cannot be read.
std::optional<std::size_t> read_at(const os_file& file, char* buffer, std::size_t size, std::uint64_t offset);

// Writes the texts at the end of the file, one after the other, all of them unless a write fails,
// in one system call where the system has one for several pieces. Lines end as the platform's
// text files do: a line feed, or a carriage return and a line feed on Windows.
bool append_whole(const os_file& file, std::span<const std::string_view> texts);

// Writes bytes at the end of the file as they are, line feeds included, all of them unless a
// write fails.
bool append_bytes(const os_file& file, std::string_view bytes);

bool cut_to_size(const os_file& file, std::uint64_t size);

// Sets aside, where the system can, the disk space of a growing file's next writes, each time an
// append of appended bytes takes it past another step of a few megabytes: pages written into
// space set aside cost the system less than room found for each on its own. Not near a disk's
// end, whose last blocks go to the writes themselves. Neither the file's size nor what it reads
// changes, and a failure changes nothing.
void set_space_aside(const os_file& file, std::size_t appended);

// Gives back the space set aside past the end of the file, which a file that is not closed, as
// after a stop, keeps until its next writer gives it back. False if it is kept: it still changes
// nothing the file reads.
bool give_back_space_aside(const os_file& file);

std::optional<std::uint64_t> size_of(const os_file& file);

// False once the file has no name left: deleted while open. Nothing when that cannot be told.
std::optional<bool> still_named(const os_file& file);

// Closes the file; false if that reports an error, as some file systems report a failed write.
bool close_file(os_file& file);
