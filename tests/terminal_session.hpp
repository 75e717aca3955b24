#pragma once

#include "program_driver.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

// premiers started on a pseudo-terminal of its own, as a person starts it from a console: the
// test reads the screen, types on the keyboard, presses Ctrl+C, closes the terminal or sends
// signals. The terminal keeps its default settings, so Ctrl+C raises SIGINT and each line feed
// the program writes shows on the screen as a carriage return and a line feed.
class terminal_session {
public:
    using clock = std::chrono::steady_clock;

    // Who runs the program: the test's own user, or an ordinary user (nobody) when the test runs
    // as root, so that file permission bits apply to the program.
    enum class user { current, unprivileged };

    terminal_session(const std::filesystem::path& folder, user as = user::current);
    ~terminal_session();
    terminal_session(const terminal_session&) = delete;
    terminal_session& operator=(const terminal_session&) = delete;

    // Waits until text shows on the screen, text being written as the program writes it ("\n"
    // for a line end). Returns everything shown since the previous text waited for, up to and
    // including this one, written the same way; nothing when the deadline passes or the program
    // ends first.
    std::optional<std::string> wait_for(std::string_view text, clock::time_point deadline);
    std::optional<std::string> wait_for(std::string_view text,
                                        std::chrono::milliseconds timeout = std::chrono::seconds(20));

    // Types keys on the keyboard; "\r" is the Enter key.
    void type(std::string_view keys);
    void press_ctrl_c();
    // Closes the terminal: the program gets the hang-up.
    void close_terminal();
    void send_signal(int signal_number);

    // Until the deadline, keeps reading the screen while keep_reading() holds, so that the
    // program's output flows; while it does not, the screen is left unread and the program stalls
    // at its next output once the terminal's buffer is full.
    void watch_until(clock::time_point deadline, const std::function<bool()>& keep_reading);

    // True once the program has ended (without waiting for it).
    bool has_ended();

    // Waits for the program to end, reading the screen meanwhile; kills it and fails the test
    // when it is still running after the timeout. output holds the screen not yet waited for.
    run_result wait_for_end(std::chrono::milliseconds timeout = std::chrono::seconds(20));

    // What is on the screen and has not been waited for yet (the tail only, on a long run).
    const std::string& screen() const { return screen_; }

private:
    // Reads what the program wrote, waiting at most timeout for something to show.
    void read_screen(std::chrono::milliseconds timeout);

    pid_t child_ = -1;
    int terminal_ = -1;
    bool screen_closed_ = false;
    std::string screen_;
    std::optional<int> status_;
};
