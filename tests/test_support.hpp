#pragma once

#include "prime_list.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

// A folder of its own for one test, removed when the test ends.
// A descriptor the test opened itself, closed when it goes out of scope.
struct file_descriptor {
    int fd = -1;

    explicit file_descriptor(int descriptor) : fd(descriptor) {}
    file_descriptor(const file_descriptor&) = delete;
    file_descriptor& operator=(const file_descriptor&) = delete;
    ~file_descriptor();

    bool is_open() const { return fd >= 0; }
};

struct temporary_folder {
    std::filesystem::path path;

    temporary_folder();
    ~temporary_folder();
    temporary_folder(const temporary_folder&) = delete;
    temporary_folder& operator=(const temporary_folder&) = delete;

    std::filesystem::path operator/(const std::string& name) const { return path / name; }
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

// A tmpfs of the given size ("300k", "1m") mounted on folder for the life of the object, for a
// disk that fills up; not mounted where the tests may not mount (failure then says why).
struct small_disk {
    std::filesystem::path where;
    bool mounted = false;
    std::string failure;

    small_disk(std::filesystem::path folder, const char* size);
    ~small_disk();
    small_disk(const small_disk&) = delete;
    small_disk& operator=(const small_disk&) = delete;
};

struct run_result {
    std::string output;   // everything the program wrote on standard output
    int exit_status = -1; // the status it returned, or -1 when a signal ended it
    int signal = 0;       // the signal that ended it, if any
};

// The command that starts premiers: the binary, behind the words of PREMIERS_TEST_WRAPPER when
// that is set (valgrind, for instance).
std::vector<std::string> premiers_command();

// How run_premiers starts the program, besides the defaults.
struct start_options {
    // Words put before the command, such as prlimit and its limits.
    std::vector<std::string> command_prefix;
    // Runs it as nobody when the test runs as root (see may_become_nobody), so that limits and
    // permission bits apply to it as to any user. The folder must then be open to nobody.
    bool as_nobody = false;
    // Called with the program's process id once it is started, to watch it or send it signals.
    std::function<void(pid_t)> on_start = {};
};

// The user and group ids of nobody.
inline constexpr unsigned nobody_id = 65534;
// Whether this process, running as root, may start a program as nobody.
bool may_become_nobody();
// Drops root's groups and becomes nobody for good.
bool become_nobody();

// Seconds a wait on premiers may take: as given, or ten times as long under PREMIERS_TEST_WRAPPER,
// where the program runs several times slower (valgrind).
int seconds_allowed(int seconds);

// Runs premiers in folder with input piped to standard input (closed after the last byte),
// and waits for it to end, killing it after seconds_allowed(timeout_seconds). on_output,
// when given, sees everything written on standard output so far each time more arrives.
run_result run_premiers(const std::filesystem::path& folder, const std::string& input, int timeout_seconds = 60,
                        const std::function<void(const std::string& output_so_far)>& on_output = {},
                        const start_options& options = {});

std::string read_file(const std::filesystem::path& path);

// Every entry below folder by relative path, with the bytes of each file; a folder shows as its
// path with a trailing slash and no content. With permissions, each entry's permission bits (in
// octal) and a blank come first.
std::map<std::string, std::string> folder_content(const std::filesystem::path& folder, bool with_permissions = false);
void write_file(const std::filesystem::path& path, const std::string& content);

// The primes up to limit, computed independently of the program.
std::vector<std::uint32_t> primes_up_to(std::uint32_t limit);
// The same, one per line, as the save file holds them.
std::string prime_lines_up_to(std::uint32_t limit);
// The number on the last line of lines, each line holding one number and ending with a line feed.
std::uint32_t last_line_number(std::string_view lines);

// How a prime_list shows in a failed expectation: its size, last entry and first entries.
void PrintTo(const prime_list& primes, std::ostream* out);
