// The save file in hostile surroundings: a second program on the same file, files and names the
// program may not use, a disk that fills up during a run, a file deleted, renamed or emptied by
// another program during a run or a loading. Each is refused or stopped with its message and
// status 1, or goes on in the same file, and never costs a line already saved. Driven through
// pipes, so that a Windows build runs them too under wine; what wine cannot show is skipped, the
// reason given.

#include "program_driver.hpp"
#include "transcript_texts.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace transcript;

namespace {

using namespace std::chrono_literals;

struct two_programs_case {
    const char* name;
    bool first_resumes;
    bool second_resumes;
};

const std::vector<two_programs_case> two_programs_cases = {
    {"fresh start, then a fresh start", false, false},
    {"fresh start, then a resume", false, true},
    {"resume, then a fresh start", true, false},
    {"resume, then a resume", true, true},
};

// The first program waits at its limit question while the second runs.
TEST(FileSafety, ASecondProgramOnAFileInUseIsRefusedAndTheFirstCompletes)
{
    for (const two_programs_case& programs : two_programs_cases) {
        SCOPED_TRACE(programs.name);
        temporary_folder folder;
        const std::filesystem::path file = folder / save_name;
        if (programs.first_resumes) {
            write_file(file, with_program_line_ends(prime_lines_up_to(1000)));
        }
        const std::string waited_at = limit_prompt(programs.first_resumes ? 998 : 4);
        bool second_ran = false;
        const auto run_second = [&](const std::string& first_output) {
            if (second_ran || !with_lf_line_ends(first_output).ends_with(waited_at)) {
                return;
            }
            second_ran = true;
            const std::string held = read_file(file);
            const run_result second =
                run_premiers(folder.path, start_answer(programs.second_resumes) + "\n" + save_name + "\n");
            EXPECT_EQ(second.exit_status, 1) << ending_of(second);
            EXPECT_TRUE(
                with_lf_line_ends(second.output).ends_with(file_name_prompt(programs.second_resumes) + file_in_use))
                << second.output;
            EXPECT_EQ(read_file(file), held);
        };
        start_options options;
        options.answers_on_questions = {{waited_at, "2000\n"}, {display_menu, "2\n"}, {closing_report(1999), "\n"}};
        const run_result first = run_premiers(
            folder.path, start_answer(programs.first_resumes) + "\n" + save_name + "\n", 60, run_second, options);
        EXPECT_TRUE(second_ran) << with_lf_line_ends(first.output);
        EXPECT_EQ(first.exit_status, 0) << ending_of(first);
        EXPECT_EQ(with_lf_line_ends(read_file(file)), prime_lines_up_to(2000));
    }
}

struct unusable_case {
    const char* id;
    const char* typed_name;
    bool resume;
    const std::string& message;
    bool needs_permission_bits;
    // Made so for root too where root would ignore its permission bits (see unwritable_file).
    bool unwritable_for_root = false;
};

const std::vector<unusable_case> unusable_cases = {
    {"read_only_fresh_start", "lecture_seule.txt", false, open_failure, true, true},
    {"read_only_resume", "lecture_seule.txt", true, open_failure, true, true},
    {"without_read_permission_fresh_start", "illisible.txt", false, open_failure, true},
    {"without_read_permission_resume", "illisible.txt", true, load_failure, true},
    {"directory_fresh_start", "dossier", false, open_failure, false},
    {"directory_resume", "dossier", true, load_failure, false},
    {"in_a_missing_folder_fresh_start", "absent/premiers.txt", false, open_failure, false},
    {"in_a_missing_folder_resume", "absent/premiers.txt", true, load_failure, false},
};

// Names the case in failure messages.
void PrintTo(const unusable_case& tested, std::ostream* stream)
{
    *stream << tested.id;
}

class UnusableSaveFile : public testing::TestWithParam<unusable_case> {};

// The program runs as an ordinary user: run as root, it would ignore the permission bits. So as
// root the folder and its files are handed to nobody, who starts the program.
TEST_P(UnusableSaveFile, IsReportedAndNothingIsCreatedOrChanged)
{
    const unusable_case& unusable = GetParam();
    const bool root = ::geteuid() == 0;
    // Wine run by root ignores the permission bits, and runs for another user only with a wine
    // prefix of that user's own: its read-only file is one that not even root may write.
    const bool wine_as_root = root && program_is_windows_build();
    if (unusable.needs_permission_bits && wine_as_root && !unusable.unwritable_for_root) {
        GTEST_SKIP() << "wine run by root ignores the permission bits: an unreadable file is not checked under wine "
                        "as root";
    }
    const bool permission_bits_apply = !root || may_become_nobody();
    if (unusable.needs_permission_bits && !permission_bits_apply) {
        GTEST_SKIP() << "running as root without the right to become another user: root ignores permission bits";
    }
    temporary_folder folder;
    write_file(folder / "lecture_seule.txt", prime_lines_up_to(100));
    write_file(folder / "illisible.txt", prime_lines_up_to(100));
    std::filesystem::create_directory(folder / "dossier");
    if (root && permission_bits_apply) {
        for (const char* name : {"", "lecture_seule.txt", "illisible.txt", "dossier"}) {
            ASSERT_EQ(::chown((folder / name).c_str(), nobody_id, nobody_id), 0) << std::strerror(errno);
        }
    }
    std::filesystem::permissions(folder / "lecture_seule.txt", std::filesystem::perms(0444));
    std::filesystem::permissions(folder / "illisible.txt", std::filesystem::perms(0200));
    std::optional<unwritable_file> unwritable;
    if (wine_as_root) {
        unwritable.emplace(folder / "lecture_seule.txt");
        if (!unwritable->set()) {
            GTEST_SKIP() << "wine run by root ignores the permission bits, and the immutable attribute cannot be "
                            "set here: a read-only file is not checked under wine as root";
        }
    }
    const auto before = folder_content(folder.path, true);

    const run_result run =
        run_premiers(folder.path, start_answer(unusable.resume) + "\n" + unusable.typed_name + "\n\n", 60, {},
                     {.command_prefix = {}, .as_nobody = root && permission_bits_apply && !program_is_windows_build()});
    EXPECT_TRUE(with_lf_line_ends(run.output).ends_with(unusable.message)) << run.output;
    EXPECT_EQ(run.exit_status, 1) << ending_of(run);
    EXPECT_EQ(folder_content(folder.path, true), before);
}

INSTANTIATE_TEST_SUITE_P(Names, UnusableSaveFile, testing::ValuesIn(unusable_cases),
                         [](const testing::TestParamInfo<unusable_case>& tested) {
                             return std::string(tested.param.id);
                         });

TEST(FileSafety, AFullDiskStopsTheRunWithWholeLinesAndTheResumeCompletesTheFile)
{
    constexpr std::uint32_t limit = 2'000'000;
    const std::string run_to_limit = std::string(save_name) + "\n" + std::to_string(limit) + "\n2\n";
    temporary_folder folder;
    const small_disk disk(folder / "petit_disque", "300k");
    if (!disk.mounted) {
        GTEST_SKIP() << "cannot mount a 300 KB tmpfs here (" << disk.failure << "): the full disk is not checked";
    }
    const std::string primes = prime_lines_up_to(limit);

    const run_result filled = run_premiers(disk.where, "n\n" + run_to_limit);
    EXPECT_EQ(filled.exit_status, 1) << ending_of(filled);
    EXPECT_TRUE(with_lf_line_ends(filled.output).ends_with(write_failure)) << filled.output;
    const std::string left = with_lf_line_ends(read_file(disk.where / save_name));
    EXPECT_GT(left.size(), 200'000u) << "the run stopped before the disk was full";
    EXPECT_LT(left.size(), primes.size());
    EXPECT_TRUE(holds_whole_lines_of(left, primes));

    // The user makes room: the file moves to a disk with space and the run is resumed.
    std::filesystem::copy_file(disk.where / save_name, folder / save_name);
    const run_result resumed = run_premiers(folder.path, "o\n" + run_to_limit);
    EXPECT_EQ(resumed.exit_status, 0) << ending_of(resumed);
    const std::string completed = with_lf_line_ends(read_file(folder / save_name));
    EXPECT_TRUE(completed == primes) << "the resumed file holds " << completed.size() << " bytes instead of "
                                     << primes.size();
}

TEST(FileSafety, AFileSizeLimitStopsTheRunWithWholeLines)
{
    // ulimit -f: past the limit a write fails, and the signal the system sends then must not end
    // the program in the middle of a line.
    if (program_is_windows_build()) {
        GTEST_SKIP() << "Windows has no file size limit; one set on wine would end wine, not the program";
    }
    if (std::system("prlimit --version > /dev/null 2>&1") != 0) {
        GTEST_SKIP() << "prlimit (util-linux) is not installed: the file size limit is not checked";
    }
    constexpr std::uint32_t limit = 2'000'000;
    constexpr int size_limit = 100'000;
    temporary_folder folder;
    const run_result limited =
        run_premiers(folder.path, "n\n" + std::string(save_name) + "\n" + std::to_string(limit) + "\n2\n", 60, {},
                     {.command_prefix = {"prlimit", "--fsize=" + std::to_string(size_limit), "--"}});

    EXPECT_EQ(limited.exit_status, 1) << "ended by signal " << limited.signal;
    EXPECT_TRUE(limited.output.ends_with(write_failure)) << limited.output;
    const std::string left = read_file(folder / save_name);
    EXPECT_GT(left.size(), size_limit / 2);
    EXPECT_LE(left.size(), static_cast<std::size_t>(size_limit));
    EXPECT_TRUE(holds_whole_lines_of(left, prime_lines_up_to(limit)));
}

// The console sent into the save file (premiers > file): the file is refused, on a fresh start
// and on a resume, and the program leaves it as it is; only the console's own text reaches it.
TEST(FileSafety, TheFileTheConsoleGoesToIsRefusedAndLeftAsItIs)
{
    struct console_case {
        const char* redirection; // of the program's output or error, onto the save file
        bool resume;
        const char* typed_name;
    };
    const console_case cases[] = {
        {">", false, save_name},   {">>", false, save_name}, {">>", false, "/dev/stdout"},
        {"2>>", false, save_name}, {">>", true, save_name},  {"2>>", true, save_name},
    };
    if (program_runs_under_wine()) {
        GTEST_SKIP() << "wine gives no file identity to a standard handle made from a file of this system "
                        "(GetFileInformationByHandle fails on it, FileIdInfo has no volume): the Windows build "
                        "cannot tell its console's file from the save file there, as it does on Windows";
    }
    const std::string held = prime_lines_up_to(100);
    for (const console_case& tested : cases) {
        SCOPED_TRACE(std::string(tested.redirection) + (tested.resume ? " resume " : " fresh start ")
                     + tested.typed_name);
        temporary_folder folder;
        write_file(folder / save_name, held);
        const std::string redirection = std::string("exec \"$@\" ") + tested.redirection + save_name;
        const run_result run =
            run_premiers(folder.path, start_answer(tested.resume) + "\n" + tested.typed_name + "\n100\n2\n\n", 60, {},
                         {.command_prefix = {"sh", "-c", redirection, "sh"}});
        EXPECT_EQ(run.exit_status, 1) << ending_of(run);
        const std::string console =
            banner + start_prompt + file_name_prompt(tested.resume) + (tested.resume ? load_failure : open_failure);
        const bool output_to_file = tested.redirection[0] == '>';
        // The shell itself empties the file for a plain >.
        const std::string kept = std::string_view(tested.redirection) == ">" ? "" : held;
        EXPECT_EQ(with_lf_line_ends(read_file(folder / save_name)), kept + (output_to_file ? console : ""));
        EXPECT_EQ(with_lf_line_ends(run.output), output_to_file ? "" : console);
    }
}

// The words that start the program through a shell script, which runs it with exec "$@". Without
// /proc, in a mount namespace of its own where an empty tmpfs hides /proc, as on a system that
// has none (BSD, macOS, a bare container).
std::vector<std::string> behind_script(const std::string& script, bool with_proc)
{
    if (with_proc) {
        return {"sh", "-c", script, "sh"};
    }
    return {"unshare", "--mount", "--propagation", "private", "sh", "-c", "mount -t tmpfs none /proc && " + script,
            "sh"};
}

// Whether /proc can be hidden from a program here: it takes the right to make a mount namespace
// and to mount in it.
bool may_hide_proc()
{
    return std::system("unshare --mount --propagation private sh -c 'mount -t tmpfs none /proc && test ! -e "
                       "/proc/self' > /dev/null 2>&1")
        == 0;
}

// Whether a thread of program waits in a write to the named pipe console: under wine too, whose
// threads write to the console through descriptors of their own.
bool waits_writing_to(pid_t program, const std::filesystem::path& console)
{
    const std::filesystem::path process = "/proc/" + std::to_string(program);
    std::error_code error;
    for (const auto& thread : std::filesystem::directory_iterator(process / "task", error)) {
        std::istringstream call(read_file(thread.path() / "syscall"));
        long number = -1;
        std::string descriptor;
        if (call >> number >> descriptor && number == SYS_write
            && std::filesystem::read_symlink(process / "fd" / std::to_string(std::stol(descriptor, nullptr, 16)), error)
                == console) {
            return true;
        }
    }
    return false;
}

// Runs a resume of the save file in folder with its console sent into a named pipe of one page
// that the test fills first, leaving room for the texts up to the loading's start only: the
// program then waits to report the loading done, after the loading and before it opens the file
// to append. act runs once it waits there. Returns the run and, in output, its console text.
run_result resume_acting_after_the_load(const temporary_folder& folder, const std::string& answers,
                                        const std::function<void()>& act, bool with_proc)
{
    const temporary_folder console_folder;
    const std::filesystem::path console_pipe = console_folder / "console";
    EXPECT_EQ(::mkfifo(console_pipe.c_str(), 0600), 0);
    const file_descriptor console(::open(console_pipe.c_str(), O_RDONLY | O_NONBLOCK));
    const std::string before_loaded = with_program_line_ends(banner + start_prompt + load_name_prompt + loading);
    {
        const file_descriptor filler(::open(console_pipe.c_str(), O_WRONLY));
        const auto room = static_cast<std::size_t>(::fcntl(filler.fd, F_SETPIPE_SZ, ::sysconf(_SC_PAGESIZE)));
        const std::string filling(room - before_loaded.size(), '.');
        EXPECT_EQ(::write(filler.fd, filling.data(), filling.size()), static_cast<ssize_t>(filling.size()));
    }
    std::string console_text;
    stoppable_thread watcher;
    start_options options{.command_prefix = behind_script("exec \"$@\" > " + console_pipe.string(), with_proc)};
    options.on_start = [&](pid_t program) {
        watcher.start([&, program](const std::atomic<bool>& stopping) {
            while (!waits_writing_to(program, console_pipe)) {
                if (stopping) {
                    return;
                }
                std::this_thread::sleep_for(10ms);
            }
            act();
            // Then reads the console to its end, once the program has closed it.
            for (char buffer[4096];;) {
                pollfd readable = {console.fd, POLLIN, 0};
                ::poll(&readable, 1, 100);
                const ssize_t count = ::read(console.fd, buffer, sizeof buffer);
                if (count == 0 || (count < 0 && stopping)) {
                    return;
                }
                console_text.append(buffer, static_cast<std::size_t>(std::max<ssize_t>(count, 0)));
            }
        });
    };
    run_result run = run_premiers(folder.path, answers, 20, {}, options);
    watcher.stop();
    const std::size_t filled = console_text.find(with_program_line_ends(banner));
    run.output = with_lf_line_ends(filled == std::string::npos ? console_text : console_text.substr(filled));
    return run;
}

class ChangedDuringTheLoad : public testing::TestWithParam<bool> {};

// Another program deletes, renames or writes to the file while a resume loads it (here, between
// the loading and the opening to append, where any such change shows). Deleted, the resume
// stops; renamed, it goes on in the same file; written to, it stops as a failed load. It never
// creates a file, and never appends after lines it did not load. The same with or without /proc:
// the file is appended to through the descriptor it was loaded from.
TEST_P(ChangedDuringTheLoad, AFileDeletedRenamedOrWrittenToStopsTheResumeOrGoesOnInTheSameFile)
{
    const bool with_proc = GetParam();
    if (!with_proc && program_is_windows_build()) {
        GTEST_SKIP() << "wine itself needs /proc: the resume without it is not checked for a Windows build";
    }
    if (!with_proc && sanitized) {
        GTEST_SKIP() << "the sanitizers' runtime reads its options and stops the threads for its leak check "
                        "through /proc: without it, the run fails at its end";
    }
    if (!with_proc && !may_hide_proc()) {
        GTEST_SKIP() << "cannot make a mount namespace and mount a tmpfs on its /proc here: the resume without "
                        "/proc is not checked";
    }
    const std::string held = prime_lines_up_to(100);
    const std::string after_loading = loaded + file_opened + limit_prompt(98) + display_menu + silent_run_start;
    struct meanwhile_case {
        bool windows_meaning; // false: a Windows lock keeps other programs' writes out, not wine's a Linux one
        const char* name;
        std::function<void(const temporary_folder&)> act;
        std::string console_after_loading;
        int exit_status;
        std::map<std::string, std::string> folder_after;
    };
    const meanwhile_case cases[] = {
        {true,
         "left alone",
         [](const temporary_folder&) {},
         after_loading + closing_report(199),
         0,
         {{save_name, prime_lines_up_to(200)}}},
        {true,
         "deleted",
         [](const temporary_folder& folder) { std::filesystem::remove(folder / save_name); },
         loaded + file_deleted,
         1,
         {}},
        {true,
         "renamed",
         [](const temporary_folder& folder) { std::filesystem::rename(folder / save_name, folder / "renomme.txt"); },
         after_loading + closing_report(199),
         0,
         {{"renomme.txt", prime_lines_up_to(200)}}},
        {false,
         "appended to without the lock",
         [](const temporary_folder& folder) { std::ofstream(folder / save_name, std::ios::app) << "5\n"; },
         loaded + load_failure,
         1,
         {{save_name, held + "5\n"}}},
    };
    for (const meanwhile_case& tested : cases) {
        if (program_is_windows_build() && !tested.windows_meaning) {
            continue;
        }
        SCOPED_TRACE(tested.name);
        temporary_folder folder;
        write_file(folder / save_name, with_program_line_ends(held));
        const run_result run = resume_acting_after_the_load(
            folder, "o " + std::string(save_name) + " 200 2\n\n", [&] { tested.act(folder); }, with_proc);
        EXPECT_EQ(run.output, resume_until_loading() + tested.console_after_loading);
        EXPECT_EQ(run.exit_status, tested.exit_status) << ending_of(run);
        EXPECT_EQ(with_lf_line_ends(folder_content(folder.path)), tested.folder_after);
    }
}

INSTANTIATE_TEST_SUITE_P(Systems, ChangedDuringTheLoad, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& tested) {
                             return std::string(tested.param ? "with_proc" : "without_proc");
                         });

// A named pipe whose reader stopped reading: once the pipe is full, the write of the primes
// blocks for good. Ctrl+C, hang-up and termination must still end the program, as they end any
// program writing there; a stream has no lines for them to cut.
TEST(FileSafety, AStalledReaderOfANamedPipeLeavesTheStopSignalsFree)
{
    if (program_is_windows_build()) {
        GTEST_SKIP() << "a Windows build knows no named pipes of this system, and wine turns only SIGINT into a "
                        "console event";
    }
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal_number));
        temporary_folder folder;
        const std::filesystem::path pipe = folder / "tube";
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
        const file_descriptor reader(::open(pipe.c_str(), O_RDONLY | O_NONBLOCK)); // never reads
        ASSERT_TRUE(reader.is_open());
        // A write waits once every page of the pipe is taken; only the first may be partly filled.
        const long full = ::fcntl(reader.fd, F_GETPIPE_SZ) - ::sysconf(_SC_PAGESIZE);

        std::chrono::steady_clock::time_point signalled;
        stoppable_thread stopper;
        start_options options;
        options.on_start = [&](pid_t program) {
            stopper.start([&, program](const std::atomic<bool>& stopping) {
                // A full pipe: the program's write blocks, or is about to.
                for (int queued = 0; queued <= full; std::this_thread::sleep_for(10ms)) {
                    if (stopping) {
                        return;
                    }
                    ::ioctl(reader.fd, FIONREAD, &queued);
                }
                signalled = std::chrono::steady_clock::now();
                ::kill(program, signal_number);
            });
        };
        const run_result run = run_premiers(folder.path, "n\ntube\n0\n", 10, {}, options);
        const auto ended = std::chrono::steady_clock::now();
        stopper.stop();
        EXPECT_EQ(run.signal, signal_number) << run.output;
        EXPECT_LT(ended - signalled, std::chrono::seconds(seconds_allowed(1)));
    }
}

// Another program empties the file during a run, then the disk fills: the cut-back goes by the
// file as it is on disk, and never lengthens it.
TEST(SaveFileChangedMeanwhile, EmptiedThenFullIsCutBackToItsRealLastWholeLine)
{
    temporary_folder folder;
    const small_disk disk(folder / "petit_disque", "1m");
    if (!disk.mounted) {
        GTEST_SKIP() << "cannot mount a small tmpfs here: the full disk is not checked";
    }
    const std::filesystem::path file = disk.where / save_name;
    const run_result run = run_premiers(disk.where, run_answers(false, 100'000'000, 1), 60,
                                        once_run_shows_progress([&] { std::filesystem::resize_file(file, 0); }));
    EXPECT_EQ(run.exit_status, 1) << ending_of(run);
    EXPECT_TRUE(with_lf_line_ends(run.output).ends_with(write_failure)) << tail_of(run.output);
    const std::string saved = with_lf_line_ends(read_file(file));
    EXPECT_EQ(saved.find('\0'), std::string::npos) << "the file was lengthened with zero bytes";
    EXPECT_LE(saved.size(), 1u << 20);
    ASSERT_FALSE(saved.empty());
    EXPECT_TRUE(saved.ends_with('\n')) << "the last line was cut in two";
    // What is left is a run of consecutive primes: those written after the file was emptied.
    const std::string all_primes = prime_lines_up_to(last_line_number(saved));
    EXPECT_TRUE(all_primes.ends_with(saved) && all_primes[all_primes.size() - saved.size() - 1] == '\n');
}

TEST(SaveFileChangedMeanwhile, ADeletedFileStopsTheRunAndARenamedOneDoesNot)
{
    struct changed_case {
        const char* name;
        std::function<void(const std::filesystem::path& folder)> change;
        // The file holding the primes once the run completes; none when the run must stop after
        // the batch under way, its file gone.
        const char* file_after;
    };
    const changed_case cases[] = {
        {"deleted", [](const std::filesystem::path& folder) { std::filesystem::remove(folder / save_name); }, nullptr},
        {"renamed",
         [](const std::filesystem::path& folder) {
             std::filesystem::rename(folder / save_name, folder / "renomme.txt");
         },
         "renomme.txt"},
    };
    constexpr std::uint32_t limit = 3'000'000;
    for (const changed_case& changed : cases) {
        SCOPED_TRACE(changed.name);
        temporary_folder folder;
        const run_result run = run_premiers(folder.path, run_answers(false, limit, 1), 60,
                                            once_run_shows_progress([&] { changed.change(folder.path); }));
        const bool completes = changed.file_after != nullptr;
        const std::string console = with_lf_line_ends(run.output);
        EXPECT_EQ(run.exit_status, completes ? 0 : 1) << ending_of(run);
        EXPECT_TRUE(console.ends_with(completes ? closing_report(2'999'999) : file_deleted)) << tail_of(console);
        EXPECT_EQ(console.find("Termine") != std::string::npos, completes);
        if (completes) {
            EXPECT_TRUE(with_lf_line_ends(read_file(folder / changed.file_after)) == prime_lines_up_to(limit));
        }
    }
}

} // namespace
