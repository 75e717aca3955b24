#pragma once

// The real program started as another process, through pipes, with the POSIX calls that takes:
// the end-to-end, terminal and reliability tests, which run on a POSIX system even when the
// program they drive is a Windows build.

#include "platform/joined_thread.hpp"
#include "test_support.hpp"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <utility>
#include <vector>

// A file that nobody may write, root included, for the life of the object: the immutable
// attribute of Linux file systems, for read-only files where the program would ignore permission
// bits (wine run by root). Not set where the file system or the test's rights refuse it.
class unwritable_file {
public:
    explicit unwritable_file(std::filesystem::path file);
    ~unwritable_file();
    unwritable_file(const unwritable_file&) = delete;
    unwritable_file& operator=(const unwritable_file&) = delete;

    bool set() const { return set_; }

private:
    std::filesystem::path file_;
    bool set_ = false;
};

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

// A small ext4 file system of the given size in MiB, made in an image file and mounted on folder
// through a loop device for the life of the object: a real disk's file system, where the save file
// gets space set aside (tmpfs takes none). Not mounted where the tests may not make or mount one
// (not root, no mkfs.ext4, no loop device): failure then says why. The image is deleted once
// mounted, the loop device holding it until the unmounting.
struct ext4_disk {
    std::filesystem::path where;
    bool mounted = false;
    std::string failure;

    ext4_disk(std::filesystem::path folder, int mebibytes);
    ~ext4_disk();
    ext4_disk(const ext4_disk&) = delete;
    ext4_disk& operator=(const ext4_disk&) = delete;

    // The bytes a user may still write there, once what the cache holds is written out.
    std::uint64_t free_bytes() const;
};

struct run_result {
    std::string output;   // everything the program wrote on standard output
    int exit_status = -1; // the status it returned, or -1 when a signal ended it
    int signal = 0;       // the signal that ended it, if any
    // What was written on standard error: nothing from the program itself, so under a wrapper
    // the wrapper's own messages (wine's, valgrind's), which tell its failures from the program's.
    std::string error_output;
};

// How a run ended, in words: its status or signal, and its standard error when there is any.
std::string ending_of(const run_result& run);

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
    // Called with the program's process id once it is started, to watch it or send it signals
    // (through signal_sender, which never reaches another process given the id later).
    std::function<void(pid_t)> on_start = {};
    // Answers written one at a time after the input, each once the console (its line ends made
    // LF) ends with its question: the program waits at that question meanwhile, and on_output
    // sees the question before the answer goes.
    std::vector<std::pair<std::string, std::string>> answers_on_questions = {};
    // The command that starts another program than premiers_command(): another build's.
    std::vector<std::string> command = {};
};

// Sends signals to one started process, by a descriptor of that process rather than by its id:
// once it has ended and been waited for, nothing is sent, whoever takes the id.
class signal_sender {
public:
    explicit signal_sender(pid_t process);
    ~signal_sender();
    signal_sender(const signal_sender&) = delete;
    signal_sender& operator=(const signal_sender&) = delete;

    // False when the process has been waited for already.
    bool send(int signal_number) const;

private:
    int process_ = -1;
};

// A thread that watches a run beside it (started from on_start), told to stop and joined at the
// latest when the object ends: std::jthread's stop token, which libc++ 14 lacks.
class stoppable_thread {
public:
    stoppable_thread() = default;
    ~stoppable_thread() { stop(); }
    stoppable_thread(const stoppable_thread&) = delete;
    stoppable_thread& operator=(const stoppable_thread&) = delete;

    // Runs work on a thread of its own; work watches the flag it is given, raised by stop().
    void start(std::function<void(const std::atomic<bool>& stopping)> work)
    {
        thread_ = joined_thread(std::thread(std::move(work), std::cref(stopping_)));
    }
    void stop()
    {
        stopping_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> stopping_ = false;
    joined_thread thread_;
};

// Whether run was stopped by Ctrl+C (SIGINT sent to the process that runs the program): ended by
// the signal, or for a Windows build under wine, which turns it into the console's Ctrl+C, ended
// with status 0 (Windows itself gives STATUS_CONTROL_C_EXIT) unless wine was still starting and
// the signal ended it, or by SIGKILL from the wine server. Wine ends the other threads of a
// process that ends with a signal each, wherever they are, even inside its own calls holding a
// lock of its own: the ending thread may then wait for that lock for good, and the wine server,
// which has counted every thread of the process ended, kills it half a second later. By then the
// program has ended as Windows sees it; the file it leaves is checked as after any other stop.
bool ended_by_ctrl_c(const run_result& run);

// The user and group ids of nobody.
inline constexpr unsigned nobody_id = 65534;
// Whether this process, running as root, may start a program as nobody.
bool may_become_nobody();
// Drops root's groups and becomes nobody for good.
bool become_nobody();

// One read() from descriptor of at most 64 KB, a pipe's whole buffer, appended to text; read()'s
// count (0 at the end, -1 on an error, errno set). It reads straight into the string: for a 64 KB
// buffer on the stack GCC probes the stack in a loop (-fstack-clash-protection), and for 32-bit
// mips leaves the assembler in a mode (.set nomacro) in which it warns on every later function.
ssize_t read_appended(int descriptor, std::string& text);

// Seconds a wait on premiers may take: as given, or ten times as long under PREMIERS_TEST_WRAPPER,
// where the program runs several times slower (valgrind, wine).
int seconds_allowed(int seconds);

// Runs premiers in folder with input piped to standard input (closed after the last byte and the
// last of options.answers_on_questions), and waits for it to end, killing it after
// seconds_allowed(timeout_seconds). on_output, when given, sees everything written on standard
// output so far each time more arrives. When a test fails, how each of its runs that wrote on
// standard error or was ended by a signal ended, and how its last run ended, are printed.
run_result run_premiers(const std::filesystem::path& folder, const std::string& input, int timeout_seconds = 60,
                        const std::function<void(const std::string& output_so_far)>& on_output = {},
                        const start_options& options = {});

// The last run of an interrupted series: the save file in folder resumed (started afresh when
// there is none) and run silently to limit without a stop. The file must then hold exactly
// true_primes, the primes up to limit, and a cut last line must have been reported removed.
// Returns whether there was one.
bool finish_to_the_limit(const std::filesystem::path& folder, std::uint32_t limit, const std::string& true_primes);

// An on_output that acts once the console shows progress. The console shows a batch only once the
// file holds it, and the program then waits for the test to read that text: whatever act does to
// the file happens between the first batch and the second.
std::function<void(const std::string&)> once_run_shows_progress(const std::function<void()>& act);
