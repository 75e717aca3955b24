#pragma once

// The real program started as another process, through pipes, with the POSIX calls that takes:
// the end-to-end, terminal and reliability tests, which run on a POSIX system even when the
// program they drive is a Windows build.

#include "test_support.hpp"

#include <filesystem>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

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

// The program the tests drive: the one built beside them, or PREMIERS_TEST_PROGRAM when that is
// set (another build's program, such as a Windows one run under wine).
std::string premiers_program();
// The command that starts it: the program, behind the words of PREMIERS_TEST_WRAPPER when that
// is set (valgrind, wine).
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
    // The command that starts another program than premiers_command(): another build's.
    std::vector<std::string> command = {};
    // Keeps standard input open once all of input is written, until this returns true for the
    // output so far: the program meanwhile waits at its next question, holding what it opened.
    std::function<bool(const std::string& output_so_far)> input_held_until = {};
};

// The user and group ids of nobody.
inline constexpr unsigned nobody_id = 65534;
// Whether this process, running as root, may start a program as nobody.
bool may_become_nobody();
// Drops root's groups and becomes nobody for good.
bool become_nobody();

// Seconds a wait on premiers may take: as given, or ten times as long under PREMIERS_TEST_WRAPPER,
// where the program runs several times slower (valgrind, wine).
int seconds_allowed(int seconds);

// Runs premiers in folder with input piped to standard input (closed after the last byte),
// and waits for it to end, killing it after seconds_allowed(timeout_seconds). on_output,
// when given, sees everything written on standard output so far each time more arrives.
run_result run_premiers(const std::filesystem::path& folder, const std::string& input, int timeout_seconds = 60,
                        const std::function<void(const std::string& output_so_far)>& on_output = {},
                        const start_options& options = {});
