#pragma once

#include "prime_list.hpp"
#include "save_file_parser.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The save file: one prime per line in plain decimal, each line ended by a line feed.
// It is the program's only output of value, so every write either lands whole or is cut back
// to the last whole line, and the file is locked against a second program for as long as
// this one uses it. A fresh start may also write to a device or a named pipe that has a reader:
// those are written as a stream, never locked, emptied or cut.

// An open POSIX file descriptor, closed when it goes out of scope.
struct file_descriptor {
    int fd = -1;

    file_descriptor() = default;
    explicit file_descriptor(int descriptor) : fd(descriptor) {}
    file_descriptor(file_descriptor&& other) noexcept;
    file_descriptor& operator=(file_descriptor&& other) noexcept;
    file_descriptor(const file_descriptor&) = delete;
    file_descriptor& operator=(const file_descriptor&) = delete;
    ~file_descriptor();

    bool is_open() const { return fd >= 0; }
};

enum class open_status {
    opened,
    failed,
    in_use,         // another program holds the lock
    too_many_files, // no descriptor left to open it with
    deleted,        // a resumed file that lost its last name after it was opened
    changed,        // a resumed file that no longer ends as it was loaded
    write_failed,   // a resumed file refused the change that puts it in shape
};

struct save_file {
    file_descriptor output;
    // On a resume, the descriptor the file is read through: it holds the lock until the end.
    // Opened for appending too when the file may be written; output is then a copy of it.
    file_descriptor lock_holder;
    // A regular file, as opposed to a device or a pipe.
    bool regular = true;
    // On a resume, what the loading found: how the file ends, for putting it in shape when it is
    // reopened for appending; how many bytes it read and the last of them, to tell whether another
    // program that ignores the lock has written to the file since.
    load_summary loaded;
    std::uint64_t size_read = 0;
    std::string end_read;
};

// Opens the file to be read on a resume and locks it for the rest of the program; for appending
// too when it may be written, else read-only (a file that cannot be written is still loaded).
// Only a regular file is accepted: a device or a pipe has no end to load. Never the file the
// console's output or error goes to: the console's text would land among the primes.
open_status open_to_resume(const std::string& name, save_file& file);

// The most numbers a resumed file may hold: past (kept_entries - 1) squared entries, trying a
// candidate would take divisors past the entries the list keeps. No run writes more than the
// 203,280,221 primes below 2^32.
inline constexpr std::uint64_t most_loadable_numbers =
    std::uint64_t{prime_list::kept_entries - 1} * (prime_list::kept_entries - 1);

// Reads the whole file opened by open_to_resume into primes (appending) and returns what else it
// found, which the file keeps for its reopening; nothing when the file cannot be read. The reading stops once the list holds more than
// most_numbers entries, and the summary says so.
std::optional<load_summary> load_save_file(save_file& file, prime_list& primes,
                                           std::uint64_t most_numbers = most_loadable_numbers);

// Opens the save file of a fresh start for writing, without ever waiting: a regular file is
// created or emptied, only once the lock is held, unless the console's output or error goes to
// it; a device or a named pipe with a reader is written as it is. A regular file is opened for
// reading too: a file the program may write but not read is refused.
open_status open_save_file(const std::string& name, save_file& file);

struct reopened_file {
    open_status status = open_status::failed;
    // An unfinished last line, what a write cut off leaves, was removed: its prime is found again.
    bool incomplete_line_removed = false;
};

// Opens the file loaded by a resume for appending: a second descriptor of the open file it was
// loaded through, whatever its name now (a renamed file goes on), never a new file and never
// through a path. Refused when it has no name left (deleted), when it no longer ends as the
// loading read it (another program wrote to it meanwhile), or when it was opened read-only. Then
// puts it in shape for the primes to come, from what its loading found: cuts an unfinished last
// line, ends a finished one, and gives a file of blanks the seed lines of a fresh start.
reopened_file reopen_to_append(save_file& file);

// Writes text at the end of the file in full. For a regular file, Ctrl+C, hang-up, termination
// and quit are held back meanwhile, so that those signals never cut a line in two; a stream is
// written with them free. On failure a regular file is cut back to its last whole line as it
// stands on disk, and false is returned.
bool write_to_save_file(save_file& file, std::string_view text);

// False once the file has no name left (deleted while the program writes to it): what is
// written after that is lost.
bool save_file_has_name(const save_file& file);

// Closes the file for writing once nothing more will be written; false if that reports an error.
bool close_save_file(save_file& file);

// The first lines of a fresh save file: the seed primes of a fresh start.
bool write_seed_primes(save_file& file);
