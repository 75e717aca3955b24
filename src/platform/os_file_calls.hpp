#pragma once

#include "file.hpp"

#include <cstdint>
#include <string>

// What each system's file_*.cpp provides to file.cpp, which holds the rules both share: how a
// save file is opened for a fresh start or a resume, locked and refused.

// How a save file is opened by name.
enum class open_purpose {
    fresh_start,       // created if missing, never emptied here: a regular file for reading and writing
    resume_read_write, // never created; appended to once loaded
    resume_read_only,  // never created; loaded, never written
};

struct named_open {
    os_file file;
    // Opened for reading too: always so on a resume; on a fresh start, a device or a pipe is
    // opened for writing only.
    bool readable = false;
};

// Opens name without ever waiting (a pipe without a reader is refused at once). When it fails,
// failure_of_last_open says why.
named_open open_named(const std::string& name, open_purpose purpose);

// Why the last open failed: running out of descriptors or handles has a message of its own.
file_open_result failure_of_last_open();

// A regular file, as opposed to a device or a pipe; nothing when that cannot be told.
std::optional<bool> is_regular(const os_file& file);

// A regular file that the console's output or error is written to (premiers > file): console
// text would land among the primes, and a fresh start would empty what the console wrote.
bool is_console_output(const os_file& file);

// Takes the exclusive lock of the whole file without waiting: a second program is refused, not
// queued.
file_open_result lock_exclusively(const os_file& file);

// Closes a descriptor or handle; false if that reports an error.
bool close_native(std::intptr_t native);
