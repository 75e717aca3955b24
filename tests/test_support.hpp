#pragma once

#include "prime_list.hpp"
#include "reference_primes.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// A folder of its own for one test, removed when the test ends.
struct temporary_folder {
    std::filesystem::path path;

    temporary_folder();
    ~temporary_folder();
    temporary_folder(const temporary_folder&) = delete;
    temporary_folder& operator=(const temporary_folder&) = delete;

    std::filesystem::path operator/(const std::string& name) const { return path / name; }
};

// A descriptor the test opened itself, closed when it goes out of scope.
struct file_descriptor {
    int fd = -1;

    explicit file_descriptor(int descriptor) : fd(descriptor) {}
    file_descriptor(const file_descriptor&) = delete;
    file_descriptor& operator=(const file_descriptor&) = delete;
    ~file_descriptor();

    bool is_open() const { return fd >= 0; }
};

// Whether the program and the tests are built with the address or thread sanitizer, whose runtime limits
// what some tests may do to the program.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool sanitized = true;
#else
inline constexpr bool sanitized = false;
#endif

// The save file name the tests type, unless a test needs another.
inline constexpr const char* save_name = "premiers.txt";

// The three runs of the program.
enum class run_kind { unlimited, progress, silent };

std::string read_file(const std::filesystem::path& path);

// Every entry below folder by relative path, with the bytes of each file; a folder shows as its
// path with a trailing slash and no content. With permissions, each entry's permission bits (in
// octal) and a blank come first.
std::map<std::string, std::string> folder_content(const std::filesystem::path& folder, bool with_permissions = false);
void write_file(const std::filesystem::path& path, const std::string& content);

// The primes up to limit (primes_up_to), one per line, as the save file holds them.
std::string prime_lines_up_to(std::uint32_t limit);
// The number on the last line of lines, each line holding one number and ending with a line feed.
std::uint32_t last_line_number(std::string_view lines);

// Whether the program tested is a Windows build: the tests are built for Windows, or they drive
// a Windows build's program (PREMIERS_TEST_SYSTEM=windows, set by the Windows build for the
// end-to-end tests it runs from this system). Such a program ends its lines in CR LF, its console
// and save file being in text mode, and knows neither the devices of /dev nor named pipes.
bool program_is_windows_build();
// Whether that Windows build runs under wine, which cannot show everything Windows does: a file
// deleted while open keeps its name until its last handle closes, never reading as pending deletion.
bool program_runs_under_wine();
// The line end the program writes: CR LF for a Windows build, LF otherwise.
std::string_view program_line_end();
// text with every CR LF made LF for a Windows build, unchanged otherwise: what the tests written
// for LF compare, the line ends themselves being checked apart.
std::string with_lf_line_ends(std::string text);
std::map<std::string, std::string> with_lf_line_ends(std::map<std::string, std::string> files);
// lf_text, whose lines end in LF, with the program's line ends instead.
std::string with_program_line_ends(std::string_view lf_text);

// A number from low to high (inclusive) out of one draw of a random generator; the same on every
// standard library, unlike the standard distributions.
std::uint32_t pick(std::uint32_t draw, std::uint64_t low, std::uint64_t high);

// The last size characters of text (all of a shorter text), for a failure message.
std::string tail_of(const std::string& text, std::size_t size = 200);

// Whether saved holds whole lines of true_primes from the first, in order, as any run stopped
// between two writes leaves its save file (nothing at all included); if not, how it differs.
testing::AssertionResult holds_whole_lines_of(const std::string& saved, const std::string& true_primes);

// What a save file holds, its line ends made LF, measured against true_primes (the primes up to
// some limit, one per line).
struct save_state {
    bool exists = false;
    std::string content;
    std::size_t whole = 0;        // bytes of the lines that end with a line feed
    bool cut_line = false;        // a last line that the resume must remove
    std::uint32_t last_prime = 3; // the last prime the resume keeps; 3 when it starts afresh
};
save_state inspect_save_file(const std::filesystem::path& file, const std::string& true_primes);

// Checks the file an interrupted run leaves: the true primes from the start, in whole lines
// unless the program was killed, with every whole line it held before still there.
void check_left_file(const save_state& after, const save_state& before, const std::string& true_primes, bool killed);

// How a prime_list shows in a failed expectation: its size, last entry and first entries.
void PrintTo(const prime_list& primes, std::ostream* out);
