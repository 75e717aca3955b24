#pragma once

#include "platform/file.hpp"
#include "prime_list.hpp"
#include "save_file_parser.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The save file: one prime per line in plain decimal, each line ended as the platform's text
// files end theirs. It is the program's only output of value, so every write either lands whole
// or is cut back to the last whole line, and the file is locked against a second program for as
// long as this one uses it. A fresh start may also write to a device or a named pipe that has a
// reader: those are written as a stream, never locked, emptied or cut.

enum class open_status {
    opened,
    failed,
    in_use,         // another program holds the lock
    too_many_files, // no descriptor left to open it with
    deleted,        // a resumed file that lost its last name after it was opened
    changed,        // a resumed file that no longer ends as it was loaded
    write_failed,   // a resumed file refused the change that puts it in shape
};

// The most numbers a resumed file may hold: past (kept_entries - 1) squared entries, trying a
// candidate would take divisors past the entries the list keeps. No run writes more than the
// 203,280,221 primes below 2^32.
inline constexpr std::uint64_t most_loadable_numbers =
    std::uint64_t{prime_list::kept_entries - 1} * (prime_list::kept_entries - 1);

struct reopened_file {
    open_status status = open_status::failed;
    // The end the loading did not take was removed, and its primes are found again: an
    // unfinished last line, what a write cut off leaves, or everything from the line holding the
    // first zero byte on, what a power cut leaves.
    bool end_removed = false;
};

class save_file {
public:
    save_file() = default;
    save_file(const save_file&) = delete;
    save_file& operator=(const save_file&) = delete;
    // Gives back the space set aside past the end of a file still open for appending, however the
    // program ends before close: at a prompt whose input ends, after a failed write.
    ~save_file();

    // Opens the save file of a fresh start for writing, without ever waiting: a regular file is
    // created or emptied, only once the lock is held, unless the console's output or error goes
    // to it; a device or a named pipe with a reader is written as it is. A regular file is opened
    // for reading too: a file the program may write but not read is refused.
    open_status create_for_fresh_start(const std::string& name);

    // The first lines of a fresh save file: the seed primes of a fresh start.
    bool write_seed_primes();

    // Opens the file to be read on a resume and locks it for the rest of the program; for
    // appending too when it may be written, else read-only (a file that cannot be written is
    // still loaded). Only a regular file is accepted: a device or a pipe has no end to load.
    // Never the file the console's output or error goes to: the console's text would land among
    // the primes.
    open_status open_to_resume(const std::string& name);

    // Reads the whole file opened by open_to_resume into primes (appending) and returns what else
    // it found, which the file keeps for its reopening; nothing when the file cannot be read. The
    // reading stops once the list holds more than most_numbers entries (most_loadable_numbers
    // for a resume), and the summary says so.
    std::optional<load_summary> load(prime_list& primes, std::uint64_t most_numbers);

    // Opens the file loaded by a resume for appending: the very file it was loaded from, whatever
    // its name now (a renamed file goes on), never a new file and never through a path. Refused
    // when it has no name left (deleted), when it no longer ends as the loading read it (another
    // program wrote to it meanwhile), or when it may not be written. Then puts it in shape for the
    // primes to come, from what its loading found: cuts an unfinished last line, or the lines from
    // the first zero byte's on, ends a finished last line, and gives a file of blanks the seed
    // lines of a fresh start.
    reopened_file reopen_to_append();

    // Writes text at the end of the file in full. For a regular file, Ctrl+C, hang-up,
    // termination and quit are held back meanwhile, so that those signals never cut a line in
    // two; a stream is written with them free. On failure a regular file is cut back to its last
    // whole line as it stands on disk, and false is returned.
    bool write(std::string_view text);
    // The same for several texts one after the other, in one system call where it can.
    bool write(std::span<const std::string_view> texts);

    // False once the file has no name left (deleted while the program writes to it): what is
    // written after that is lost.
    bool has_name() const;

    // Closes the file for writing once nothing more will be written; false if that reports an error.
    bool close();

private:
    // Writes size bytes by append() (line ends made the platform's, or bytes as they are), as
    // write says.
    template <class Append>
    bool append_to_output(std::size_t size, Append append);
    void remember_end_read(std::string_view text);
    bool ends_as_read() const;
    open_status open_to_append();
    const os_file& reading_file() const;

    os_file output_;
    // On a resume, the file as it was opened to be read: it holds the lock until the end.
    os_file loaded_from_;
    bool regular_ = true;
    bool writable_ = true;
    // On a resume, what the loading found: how the file ends, for putting it in shape when it is
    // reopened for appending; how many bytes it read and the last of them, to tell whether
    // another program that ignores the lock has written to the file since.
    load_summary loaded_;
    std::uint64_t size_read_ = 0;
    std::string end_read_;
};
