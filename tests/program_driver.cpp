#include "program_driver.hpp"

#include "transcript_texts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <iostream>
#include <memory>
#include <mutex>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

small_disk::small_disk(std::filesystem::path folder, const char* size) : where(std::move(folder))
{
    std::filesystem::create_directory(where);
    mounted = ::mount("premiers-test", where.c_str(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC,
                      (std::string("size=") + size).c_str())
        == 0;
    if (!mounted) {
        failure = std::strerror(errno);
    }
}

small_disk::~small_disk()
{
    if (mounted) {
        ::umount2(where.c_str(), MNT_DETACH);
    }
}

std::string premiers_program()
{
    const char* program = std::getenv("PREMIERS_TEST_PROGRAM");
    return program != nullptr ? program : PREMIERS_BINARY;
}

std::vector<std::string> premiers_command()
{
    std::vector<std::string> command;
    if (const char* wrapper = std::getenv("PREMIERS_TEST_WRAPPER")) {
        std::istringstream words(wrapper);
        for (std::string word; words >> word;) {
            command.push_back(word);
        }
    }
    command.push_back(premiers_program());
    return command;
}

int seconds_allowed(int seconds)
{
    return std::getenv("PREMIERS_TEST_WRAPPER") != nullptr ? 10 * seconds : seconds;
}

bool become_nobody()
{
    return ::setgroups(0, nullptr) == 0 && ::setgid(nobody_id) == 0 && ::setuid(nobody_id) == 0;
}

bool may_become_nobody()
{
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(become_nobody() ? 0 : 1);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string ending_of(const run_result& run)
{
    std::string ending = run.signal != 0 ? "ended by signal " + std::to_string(run.signal)
                                         : "exit status " + std::to_string(run.exit_status);
    if (run.error_output.empty()) {
        return ending + ", nothing on standard error";
    }
    return ending + ", standard error:\n" + run.error_output;
}

namespace {

// How the runs of the test under way ended, printed when it fails: those that wrote on standard
// error or were ended by a signal, and the last one.
class run_report : public testing::EmptyTestEventListener {
public:
    void record(const run_result& run)
    {
        const std::lock_guard lock(mutex_);
        ++runs_;
        last_ending_ = ending_of(run);
        if (!run.error_output.empty() || run.signal != 0) {
            remarkable_.push_back("run " + std::to_string(runs_) + ": " + last_ending_);
        }
    }

    void OnTestStart(const testing::TestInfo&) override
    {
        const std::lock_guard lock(mutex_);
        runs_ = 0;
        remarkable_.clear();
    }

    void OnTestEnd(const testing::TestInfo& test) override
    {
        const std::lock_guard lock(mutex_);
        if (!test.result()->Failed() || runs_ == 0) {
            return;
        }
        constexpr std::size_t most_shown = 10;
        std::cout << "premiers was started " << runs_ << " times in this test";
        for (std::size_t shown = 0; shown < std::min(most_shown, remarkable_.size()); ++shown) {
            std::cout << "\n" << remarkable_[shown];
        }
        if (remarkable_.size() > most_shown) {
            std::cout << "\n(and " << remarkable_.size() - most_shown << " more with a signal or standard error)";
        }
        std::cout << "\nthe last run: " << last_ending_ << std::endl;
    }

private:
    std::mutex mutex_;
    int runs_ = 0;
    std::vector<std::string> remarkable_;
    std::string last_ending_;
};

run_report& report()
{
    // Owned by GoogleTest's list of listeners once appended.
    static run_report* const listener = [] {
        auto* created = new run_report;
        testing::UnitTest::GetInstance()->listeners().Append(created);
        return created;
    }();
    return *listener;
}

// Appended before the first test starts, so that the first test's runs are reported too.
[[maybe_unused]] const bool report_appended = (report(), true);

// Whether text, its line ends made LF, ends with question.
bool asks(const std::string& text, const std::string& question)
{
    const std::size_t tail = question.size() + question.size() / 2 + 2;
    return with_lf_line_ends(text.substr(text.size() > tail ? text.size() - tail : 0)).ends_with(question);
}

// Sets or clears the immutable attribute of file; false when that cannot be done.
bool set_immutable(const std::filesystem::path& file, bool immutable)
{
    const file_descriptor opened(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    int flags = 0;
    if (!opened.is_open() || ::ioctl(opened.fd, FS_IOC_GETFLAGS, &flags) != 0) {
        return false;
    }
    flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    return ::ioctl(opened.fd, FS_IOC_SETFLAGS, &flags) == 0;
}

} // namespace

unwritable_file::unwritable_file(std::filesystem::path file) : file_(std::move(file)), set_(set_immutable(file_, true))
{
}

unwritable_file::~unwritable_file()
{
    // Else the test's folder could not be removed.
    if (set_) {
        set_immutable(file_, false);
    }
}

signal_sender::signal_sender(pid_t process) : process_(static_cast<int>(::syscall(SYS_pidfd_open, process, 0)))
{
}

signal_sender::~signal_sender()
{
    if (process_ >= 0) {
        ::close(process_);
    }
}

bool signal_sender::send(int signal_number) const
{
    return process_ >= 0 && ::syscall(SYS_pidfd_send_signal, process_, signal_number, nullptr, 0) == 0;
}

bool ended_by_ctrl_c(const run_result& run)
{
    return run.signal == SIGINT || (program_is_windows_build() && run.signal == 0 && run.exit_status == 0);
}

run_result run_premiers(const std::filesystem::path& folder, const std::string& input, int timeout_seconds,
                        const std::function<void(const std::string& output_so_far)>& on_output,
                        const start_options& options)
{
    int to_child[2];
    int from_child[2];
    int errors_from_child[2];
    if (::pipe(to_child) != 0 || ::pipe(from_child) != 0 || ::pipe(errors_from_child) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(to_child[0], STDIN_FILENO);
        ::dup2(from_child[1], STDOUT_FILENO);
        ::dup2(errors_from_child[1], STDERR_FILENO);
        // Nothing of the test's own reaches the program: it starts with the three standard
        // descriptors only, as from a shell, which the tests on descriptor limits count on.
        ::close_range(3, ~0U, 0);
        if (::chdir(folder.c_str()) != 0) {
            ::_exit(127);
        }
        std::vector<std::string> command = options.command_prefix;
        const std::vector<std::string> program = options.command.empty() ? premiers_command() : options.command;
        command.insert(command.end(), program.begin(), program.end());
        if (options.as_nobody && ::geteuid() == 0) {
            // Started through a descriptor opened before the change of user, so the folders above
            // the binary need not be open to that user.
            const int binary = ::open(premiers_program().c_str(), O_RDONLY);
            if (binary < 0 || !become_nobody()) {
                ::_exit(126);
            }
            command.back() = "/proc/self/fd/" + std::to_string(binary);
        }
        std::vector<char*> arguments;
        for (const std::string& argument : command) {
            arguments.push_back(const_cast<char*>(argument.c_str()));
        }
        arguments.push_back(nullptr);
        ::execvp(arguments[0], arguments.data());
        ::_exit(127);
    }
    ::close(to_child[0]);
    ::close(from_child[1]);
    ::close(errors_from_child[1]);
    if (options.on_start) {
        options.on_start(child);
    }
    ::fcntl(to_child[1], F_SETFL, O_NONBLOCK);
    // Standard error is read as it comes but never waited for to close: a process the program
    // starts and leaves running (a wine server started by wine) may hold it open.
    ::fcntl(errors_from_child[0], F_SETFL, O_NONBLOCK);
    ::signal(SIGPIPE, SIG_IGN);

    run_result result;
    std::string pending = input;
    std::size_t sent = 0;
    std::size_t answered = 0;
    bool input_open = true;
    bool errors_open = true;
    // Reads what standard error holds; false once it is closed.
    const auto read_errors = [&] {
        char buffer[4096];
        ssize_t count = 0;
        while ((count = ::read(errors_from_child[0], buffer, sizeof buffer)) > 0) {
            result.error_output.append(buffer, static_cast<std::size_t>(count));
        }
        return count != 0;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds_allowed(timeout_seconds));
    for (;;) {
        if (input_open && sent == pending.size()) {
            if (answered < options.answers_on_questions.size()) {
                const auto& [question, answer] = options.answers_on_questions[answered];
                if (asks(result.output, question)) {
                    pending += answer;
                    ++answered;
                }
            } else {
                ::close(to_child[1]);
                input_open = false;
            }
        }
        const bool sending = input_open && sent < pending.size();
        pollfd watched[3] = {{from_child[0], POLLIN, 0},
                             {sending ? to_child[1] : -1, POLLOUT, 0},
                             {errors_open ? errors_from_child[0] : -1, POLLIN, 0}};
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ADD_FAILURE() << "premiers did not end within " << seconds_allowed(timeout_seconds) << " s";
            break;
        }
        if (::poll(watched, 3, 100) < 0) {
            continue;
        }
        if (sending && (watched[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t count = ::write(to_child[1], pending.data() + sent, pending.size() - sent);
            if (count > 0) {
                sent += static_cast<std::size_t>(count);
            }
            if (count < 0) {
                ::close(to_child[1]);
                input_open = false;
            }
        }
        if (watched[2].revents & (POLLIN | POLLHUP)) {
            errors_open = read_errors();
        }
        if (watched[0].revents & (POLLIN | POLLHUP)) {
            char buffer[65536];
            const ssize_t count = ::read(from_child[0], buffer, sizeof buffer);
            if (count <= 0) {
                break;
            }
            result.output.append(buffer, static_cast<std::size_t>(count));
            if (on_output) {
                on_output(result.output);
            }
        }
    }
    if (input_open) {
        ::close(to_child[1]);
    }
    ::close(from_child[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    read_errors();
    ::close(errors_from_child[0]);
    if (WIFEXITED(status)) {
        result.exit_status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    report().record(result);
    return result;
}

bool finish_to_the_limit(const std::filesystem::path& folder, std::uint32_t limit, const std::string& true_primes)
{
    using namespace transcript;
    const save_state before = inspect_save_file(folder / save_name, true_primes);
    const run_result run =
        run_premiers(folder, start_answer(before.exists) + "\n" + save_name + "\n" + std::to_string(limit) + "\n2\n");
    const std::string console = with_lf_line_ends(run.output);
    EXPECT_EQ(run.exit_status, 0) << tail_of(console);
    EXPECT_NE(console.find(limit_prompt(before.last_prime + 1)), std::string::npos) << tail_of(console);
    EXPECT_EQ(console.find(incomplete_line_cut) != std::string::npos, before.cut_line) << tail_of(console);

    const std::string saved = with_lf_line_ends(read_file(folder / save_name));
    if (saved != true_primes) {
        const auto [differs, unused] =
            std::mismatch(saved.begin(), saved.end(), true_primes.begin(), true_primes.end());
        ADD_FAILURE() << "the final file differs from the primes up to " << limit << " at byte "
                      << differs - saved.begin() << " (" << saved.size() << " bytes instead of " << true_primes.size()
                      << ")";
    }
    return before.cut_line;
}

std::function<void(const std::string&)> once_run_shows_progress(const std::function<void()>& act)
{
    auto done = std::make_shared<bool>(false);
    return [done, act](const std::string& output) {
        if (!*done && output.find("Dernier nombre premier trouve") != std::string::npos) {
            *done = true;
            act();
        }
    };
}
