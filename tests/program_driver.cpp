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
#include <sys/statvfs.h>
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

ext4_disk::ext4_disk(std::filesystem::path folder, int mebibytes) : where(std::move(folder))
{
    if (::geteuid() != 0) {
        failure = "mounting needs root";
        return;
    }
    std::filesystem::create_directory(where);
    const std::string image = where.string() + ".image";
    write_file(image, "");
    std::filesystem::resize_file(image, static_cast<std::uintmax_t>(mebibytes) << 20);
    // Every block a user's: none kept for root, which the tests run as.
    if (std::system(("mkfs.ext4 -q -F -m 0 -b 4096 '" + image + "' > /dev/null 2>&1").c_str()) != 0) {
        failure = "mkfs.ext4 is missing or failed";
    } else if (std::system(("mount -o loop '" + image + "' '" + where.string() + "' > /dev/null 2>&1").c_str()) != 0) {
        failure = "cannot mount an image through a loop device";
    } else {
        mounted = true;
    }
    std::filesystem::remove(image);
}

ext4_disk::~ext4_disk()
{
    if (mounted && ::umount2(where.c_str(), 0) != 0) {
        ::umount2(where.c_str(), MNT_DETACH);
    }
}

std::uint64_t ext4_disk::free_bytes() const
{
    const int folder = ::open(where.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct statvfs disk {};
    const bool known = folder >= 0 && ::syncfs(folder) == 0 && ::fstatvfs(folder, &disk) == 0;
    if (folder >= 0) {
        ::close(folder);
    }
    if (!known) {
        throw std::runtime_error("cannot tell the free space of " + where.string());
    }
    return std::uint64_t{disk.f_bavail} * disk.f_frsize;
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

ssize_t read_appended(int descriptor, std::string& text)
{
    constexpr std::size_t most = std::size_t{1} << 16;
    const std::size_t old_size = text.size();
    text.resize(old_size + most);
    const ssize_t count = ::read(descriptor, text.data() + old_size, most);
    text.resize(old_size + static_cast<std::size_t>(std::max<ssize_t>(count, 0)));
    return count;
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
    // Room for the CR a Windows build puts before each line feed.
    return with_lf_line_ends(tail_of(text, question.size() + question.size() / 2 + 2)).ends_with(question);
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

// The test's ends of the pipes to a started program, and its process.
struct started_program {
    pid_t process = -1;
    int input = -1;  // to the program's standard input
    int output = -1; // from its standard output
    int errors = -1; // from its standard error
};

// The words that start the program as options say: their prefix, then the command.
std::vector<std::string> command_words(const start_options& options)
{
    std::vector<std::string> command = options.command_prefix;
    const std::vector<std::string> program = options.command.empty() ? premiers_command() : options.command;
    command.insert(command.end(), program.begin(), program.end());
    return command;
}

// Replaces the forked child with command, or ends it.
[[noreturn]] void run_in_place(const std::vector<std::string>& command)
{
    std::vector<char*> arguments;
    for (const std::string& argument : command) {
        arguments.push_back(const_cast<char*>(argument.c_str()));
    }
    arguments.push_back(nullptr);
    ::execvp(arguments[0], arguments.data());
    ::_exit(127);
}

// The forked child's part: the given pipe ends become its standard descriptors, and it becomes
// the program, in folder, as nobody when options ask it of root. Ends the child if that fails.
[[noreturn]] void become_program(int input, int output, int errors, const std::filesystem::path& folder,
                                 const start_options& options)
{
    ::dup2(input, STDIN_FILENO);
    ::dup2(output, STDOUT_FILENO);
    ::dup2(errors, STDERR_FILENO);
    // Nothing of the test's own reaches the program: it starts with the three standard
    // descriptors only, as from a shell, which the tests on descriptor limits count on.
    ::close_range(3, ~0U, 0);
    if (::chdir(folder.c_str()) != 0) {
        ::_exit(127);
    }
    std::vector<std::string> command = command_words(options);
    if (options.as_nobody && ::geteuid() == 0) {
        // Started through a descriptor opened before the change of user, so the folders above
        // the binary need not be open to that user.
        const int binary = ::open(premiers_program().c_str(), O_RDONLY);
        if (binary < 0 || !become_nobody()) {
            ::_exit(126);
        }
        command.back() = "/proc/self/fd/" + std::to_string(binary);
    }
    run_in_place(command);
}

// Starts the program in folder, its standard descriptors piped to the test.
started_program start_program(const std::filesystem::path& folder, const start_options& options)
{
    int to_child[2];
    int from_child[2];
    int errors_from_child[2];
    if (::pipe(to_child) != 0 || ::pipe(from_child) != 0 || ::pipe(errors_from_child) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const pid_t child = ::fork();
    if (child < 0) {
        throw std::runtime_error("fork failed");
    }
    if (child == 0) {
        become_program(to_child[0], from_child[1], errors_from_child[1], folder, options);
    }
    ::close(to_child[0]);
    ::close(from_child[1]);
    ::close(errors_from_child[1]);
    return {child, to_child[1], from_child[0], errors_from_child[0]};
}

// The test's side of a started program: its input written as it takes it, the answers that
// wait for their question each added once the question shows, and its output and standard error
// read as they come.
class exchange {
public:
    exchange(const started_program& program, std::string input, const start_options& options)
        : program_(program), pending_(std::move(input)), answers_(options.answers_on_questions)
    {
        ::fcntl(program_.input, F_SETFL, O_NONBLOCK);
        // Standard error is read as it comes but never waited for to close: a process the program
        // starts and leaves running (a wine server started by wine) may hold it open.
        ::fcntl(program_.errors, F_SETFL, O_NONBLOCK);
        ::signal(SIGPIPE, SIG_IGN);
    }
    exchange(const exchange&) = delete;
    exchange& operator=(const exchange&) = delete;

    // Until the program's output closes; past the seconds given, the program is killed and the
    // test fails.
    void run_until_output_ends(int seconds, const std::function<void(const std::string&)>& on_output)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        for (;;) {
            add_answer_or_close_input();
            const bool sending = input_open_ && sent_ < pending_.size();
            pollfd watched[3] = {{program_.output, POLLIN, 0},
                                 {sending ? program_.input : -1, POLLOUT, 0},
                                 {errors_open_ ? program_.errors : -1, POLLIN, 0}};
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(program_.process, SIGKILL);
                ADD_FAILURE() << "premiers did not end within " << seconds << " s";
                return;
            }
            if (::poll(watched, 3, 100) < 0) {
                continue;
            }
            if (sending && (watched[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
                send_input();
            }
            if (watched[2].revents & (POLLIN | POLLHUP)) {
                errors_open_ = read_errors();
            }
            if ((watched[0].revents & (POLLIN | POLLHUP)) && !read_output(on_output)) {
                return;
            }
        }
    }

    // Closes the test's ends and waits for the program: what it wrote and how it ended.
    run_result wait_for_end()
    {
        close_input();
        ::close(program_.output);
        int status = 0;
        ::waitpid(program_.process, &status, 0);
        read_errors();
        ::close(program_.errors);
        if (WIFEXITED(status)) {
            result_.exit_status = WEXITSTATUS(status);
        } else if (WIFSIGNALED(status)) {
            result_.signal = WTERMSIG(status);
        }
        return result_;
    }

private:
    // Once all that is pending is sent: the next answer if its question shows, or the end of the
    // input once every answer is sent.
    void add_answer_or_close_input()
    {
        if (!input_open_ || sent_ < pending_.size()) {
            return;
        }
        if (answered_ == answers_.size()) {
            close_input();
            return;
        }
        const auto& [question, answer] = answers_[answered_];
        if (asks(result_.output, question)) {
            pending_ += answer;
            ++answered_;
        }
    }

    void send_input()
    {
        const ssize_t count = ::write(program_.input, pending_.data() + sent_, pending_.size() - sent_);
        if (count > 0) {
            sent_ += static_cast<std::size_t>(count);
        }
        if (count < 0) {
            close_input();
        }
    }

    void close_input()
    {
        if (input_open_) {
            ::close(program_.input);
            input_open_ = false;
        }
    }

    // Reads what standard error holds; false once it is closed.
    bool read_errors()
    {
        char buffer[4096];
        ssize_t count = 0;
        while ((count = ::read(program_.errors, buffer, sizeof buffer)) > 0) {
            result_.error_output.append(buffer, static_cast<std::size_t>(count));
        }
        return count != 0;
    }

    // Reads what standard output holds and shows on_output all of it so far; false once it is closed.
    bool read_output(const std::function<void(const std::string&)>& on_output)
    {
        if (read_appended(program_.output, result_.output) <= 0) {
            return false;
        }
        if (on_output) {
            on_output(result_.output);
        }
        return true;
    }

    started_program program_;
    std::string pending_;
    std::size_t sent_ = 0;
    const std::vector<std::pair<std::string, std::string>>& answers_;
    std::size_t answered_ = 0;
    bool input_open_ = true;
    bool errors_open_ = true;
    run_result result_;
};

// Now and then wine fails in its own start-up, before the program runs: an address its loader
// needs is taken ("failed to map the shared user data", STATUS_CONFLICTING_ADDRESSES).
bool wine_failed_to_start(const run_result& run)
{
    return run.output.empty() && run.error_output.find("failed to map the shared user data") != std::string::npos;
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
    return run.signal == SIGINT
        || (program_is_windows_build() && ((run.signal == 0 && run.exit_status == 0) || run.signal == SIGKILL));
}

run_result run_premiers(const std::filesystem::path& folder, const std::string& input, int timeout_seconds,
                        const std::function<void(const std::string& output_so_far)>& on_output,
                        const start_options& options)
{
    for (int attempt = 1;; ++attempt) {
        const started_program started = start_program(folder, options);
        if (options.on_start) {
            options.on_start(started.process);
        }
        exchange with_program(started, input, options);
        with_program.run_until_output_ends(seconds_allowed(timeout_seconds), on_output);
        const run_result result = with_program.wait_for_end();
        report().record(result);
        // The program never ran, so nothing of the test happened yet: it is started again, unless
        // a watcher started beside the run already acted on it.
        if (!wine_failed_to_start(result) || options.on_start || attempt == 3) {
            return result;
        }
    }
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
