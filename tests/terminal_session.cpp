/*
 * Runs the program under test in a forked child on a pseudo-terminal and lets a test act as its
 * user through the other end. Output flows through read_screen into screen_; wait_for consumes it
 * from the front, while watch_until and wait_for_end keep it moving so the child does not stall on
 * a full terminal. screen_closed_ records that no more output can come, and status_ holds the
 * child's wait status once it has been reaped. Everything is polled from the calling thread, so
 * the screen advances only while one of these methods runs.
 */
#include "terminal_session.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// A long run prints megabytes of progress; past this much unread screen, only the tail is kept.
constexpr std::size_t screen_limit = std::size_t{1} << 20;
constexpr std::size_t screen_tail = std::size_t{1} << 16;

std::string as_shown(std::string_view text)
{
    std::string shown;
    for (const char character : text) {
        if (character == '\n') {
            shown += '\r';
        }
        shown += character;
    }
    return shown;
}

// Only a carriage return directly before a line feed is dropped; a lone one stays, since the
// program uses it to redraw its progress line: "\ra\r\n" becomes "\ra\n".
std::string as_written(std::string_view shown)
{
    std::string text;
    for (std::size_t at = 0; at < shown.size(); ++at) {
        if (!(shown[at] == '\r' && at + 1 < shown.size() && shown[at + 1] == '\n')) {
            text += shown[at];
        }
    }
    return text;
}

// In the child: set up as a shell sets up a foreground program, then start premiers.
[[noreturn]] void start_program(const std::filesystem::path& folder, int binary, terminal_session::user as)
{
    // Whatever the test runner ignores or blocks, the program starts with the default actions.
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
        ::signal(signal_number, SIG_DFL);
    }
    sigset_t nothing;
    sigemptyset(&nothing);
    ::sigprocmask(SIG_SETMASK, &nothing, nullptr);
    if (::chdir(folder.c_str()) != 0) {
        ::_exit(127);
    }
    // The folder is entered before the change of user, so the folders above it need not be open to
    // that user either.
    if (as == terminal_session::user::unprivileged && ::geteuid() == 0 && !become_nobody()) {
        ::_exit(126);
    }
    // Started from a descriptor opened before the change of user, so the folders above the
    // binary need not be open to that user.
    char* const arguments[] = {const_cast<char*>("premiers"), nullptr};
    ::fexecve(binary, arguments, environ);
    ::_exit(127);
}

} // namespace

terminal_session::terminal_session(const std::filesystem::path& folder, user as)
{
    // Opened before the fork, so a missing binary throws in the test instead of ending the child
    // with a bare exit status.
    const int binary = ::open(PREMIERS_BINARY, O_RDONLY | O_CLOEXEC);
    if (binary < 0) {
        throw std::runtime_error("cannot open " PREMIERS_BINARY);
    }
    child_ = ::forkpty(&terminal_, nullptr, nullptr, nullptr);
    if (child_ == 0) {
        start_program(folder, binary, as);
    }
    ::close(binary);
    if (child_ < 0) {
        throw std::runtime_error("forkpty failed");
    }
    // Other programs the test starts must not hold the terminal open: closing it must hang up.
    ::fcntl(terminal_, F_SETFD, FD_CLOEXEC);
}

terminal_session::~terminal_session()
{
    if (!has_ended()) {
        ::kill(child_, SIGKILL);
        ::waitpid(child_, nullptr, 0);
    }
    if (terminal_ >= 0) {
        ::close(terminal_);
    }
}

void terminal_session::read_screen(std::chrono::milliseconds timeout)
{
    // Sleeping keeps the pace of callers that loop until the program ends; returning at once would
    // make them spin.
    if (screen_closed_) {
        std::this_thread::sleep_for(timeout);
        return;
    }
    pollfd watched{terminal_, POLLIN, 0};
    if (::poll(&watched, 1, static_cast<int>(timeout.count())) <= 0) {
        return;
    }
    const ssize_t count = read_appended(terminal_, screen_);
    if (count == 0 || (count < 0 && errno != EINTR)) {
        // EIO: the program has ended and nothing else has the terminal open.
        screen_closed_ = true;
    }
}

std::optional<std::string> terminal_session::wait_for(std::string_view text, clock::time_point deadline)
{
    const std::string shown = as_shown(text);
    std::size_t searched_from = 0;
    for (;;) {
        const std::size_t found = screen_.find(shown, searched_from);
        if (found != std::string::npos) {
            const std::size_t end = found + shown.size();
            std::string seen = as_written(screen_.substr(0, end));
            screen_.erase(0, end);
            return seen;
        }
        // Checked after the search, so text already on the screen is found even when the deadline
        // has passed.
        if (screen_closed_ || clock::now() >= deadline) {
            return std::nullopt;
        }
        // A match may straddle two reads, so the last shown.size() - 1 characters are searched
        // again: with 12 on the screen and 5 wanted, the search resumes at 8.
        searched_from = screen_.size() >= shown.size() ? screen_.size() - shown.size() + 1 : 0;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
        // The lower bound matters: a negative timeout would make poll wait without limit.
        read_screen(std::clamp(left, std::chrono::milliseconds(0), std::chrono::milliseconds(50)));
    }
}

std::optional<std::string> terminal_session::wait_for(std::string_view text, std::chrono::milliseconds timeout)
{
    return wait_for(text, clock::now() + timeout);
}

void terminal_session::type(std::string_view keys)
{
    while (!keys.empty() && terminal_ >= 0) {
        const ssize_t count = ::write(terminal_, keys.data(), keys.size());
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return;
        }
        // The terminal may take only part of the keys; the rest goes in the next round.
        keys.remove_prefix(static_cast<std::size_t>(count));
    }
}

void terminal_session::press_ctrl_c()
{
    type("\x03");
}

void terminal_session::close_terminal()
{
    ::close(terminal_);
    // With -1 here, type does nothing and the destructor does not close the descriptor a second
    // time.
    terminal_ = -1;
    screen_closed_ = true;
}

void terminal_session::send_signal(int signal_number)
{
    ::kill(child_, signal_number);
}

void terminal_session::watch_until(clock::time_point deadline, const std::function<bool()>& keep_reading)
{
    for (auto now = clock::now(); now < deadline; now = clock::now()) {
        // Under a millisecond left truncates to 0, hence the minimum of 1; the maximum of 2 has
        // keep_reading asked again often.
        const auto step = std::clamp(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now),
                                     std::chrono::milliseconds(1), std::chrono::milliseconds(2));
        if (keep_reading()) {
            read_screen(step);
            if (screen_.size() > screen_limit) {
                screen_.erase(0, screen_.size() - screen_tail);
            }
        } else {
            std::this_thread::sleep_for(step);
        }
    }
}

bool terminal_session::has_ended()
{
    // A child can be reaped only once, so its status is kept and waitpid is not called again after
    // that.
    if (!status_) {
        int status = 0;
        if (::waitpid(child_, &status, WNOHANG) == child_) {
            status_ = status;
        }
    }
    return status_.has_value();
}

run_result terminal_session::wait_for_end(std::chrono::milliseconds timeout)
{
    const auto deadline = clock::now() + timeout;
    while (!has_ended()) {
        if (clock::now() >= deadline) {
            ::kill(child_, SIGKILL);
            int status = 0;
            ::waitpid(child_, &status, 0);
            status_ = status;
            ADD_FAILURE() << "premiers did not end within " << timeout.count() << " ms";
            break;
        }
        watch_until(clock::now() + std::chrono::milliseconds(10), [] { return true; });
    }
    // What the program wrote last may still be in the terminal.
    const auto drained = clock::now() + std::chrono::seconds(1);
    while (!screen_closed_ && clock::now() < drained) {
        read_screen(std::chrono::milliseconds(10));
    }
    run_result result;
    // Unlike what wait_for returns, this keeps the terminal's carriage returns before line feeds.
    result.output = screen_;
    if (WIFEXITED(*status_)) {
        result.exit_status = WEXITSTATUS(*status_);
    } else if (WIFSIGNALED(*status_)) {
        result.signal = WTERMSIG(*status_);
    }
    return result;
}
