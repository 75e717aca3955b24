#pragma once

#include "save_file_parser.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The save file: one prime per line in plain decimal, each line ended by a line feed.
// It is the program's only output of value, so every write either lands whole or is cut back
// to the last whole line, and the file is locked against a second program for as long as
// this one uses it.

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

enum class open_mode { truncate, append };

enum class open_status { opened, failed, in_use };

struct save_file {
    file_descriptor output;
    // On a resume, the descriptor the file was read through: it holds the lock.
    file_descriptor lock_holder;
    // Bytes in the file, so that a failed write can be cut back to its last whole line.
    std::uint64_t size = 0;
};

// Opens the file to be read on a resume and locks it for the rest of the program. Only a regular
// file is accepted.
open_status open_for_loading(const std::string& name, file_descriptor& file);

// Opens the save file for writing. truncate: creates or empties it, only once the lock is held.
// append: every write goes to the end; the lock must already be held by file.lock_holder, on
// the same file. Only a regular file is accepted.
open_status open_save_file(const std::string& name, open_mode mode, save_file& file);

// Writes text at the end of the file in full, with Ctrl+C, hang-up, termination and quit held
// back meanwhile, so that those signals never cut a line in two. On failure the file is cut
// back to its last whole line and false is returned.
bool write_to_save_file(save_file& file, std::string_view text);

// Closes the file for writing once nothing more will be written; false if that reports an error.
bool close_save_file(save_file& file);

// The first two lines of a fresh save file: 2 and 3.
bool write_seed_primes(save_file& file);

// Shortens the file to size bytes.
bool cut_save_file(save_file& file, std::uint64_t size);

// Reads the whole file into prime_list (appending) and returns what else it found;
// nothing when the file cannot be read.
std::optional<load_summary> load_save_file(const file_descriptor& file, std::vector<std::uint32_t>& prime_list);

// The first odd number greater than the last entry of prime_list (not the largest entry).
std::uint64_t resume_point(const std::vector<std::uint32_t>& prime_list);
