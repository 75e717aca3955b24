#include "program_driver.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/mount.h>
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

run_result run_premiers(const std::filesystem::path& folder, const std::string& input, int timeout_seconds,
                        const std::function<void(const std::string& output_so_far)>& on_output,
                        const start_options& options)
{
    int to_child[2];
    int from_child[2];
    if (::pipe(to_child) != 0 || ::pipe(from_child) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(to_child[0], STDIN_FILENO);
        ::dup2(from_child[1], STDOUT_FILENO);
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
    if (options.on_start) {
        options.on_start(child);
    }
    ::fcntl(to_child[1], F_SETFL, O_NONBLOCK);
    ::signal(SIGPIPE, SIG_IGN);

    run_result result;
    std::size_t sent = 0;
    bool input_open = true;
    const auto close_input = [&] {
        ::close(to_child[1]);
        input_open = false;
    };
    const auto input_done = [&] {
        return sent == input.size() && (!options.input_held_until || options.input_held_until(result.output));
    };
    if (input_done()) {
        close_input();
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds_allowed(timeout_seconds));
    for (;;) {
        pollfd watched[2] = {{from_child[0], POLLIN, 0},
                             {input_open && sent < input.size() ? to_child[1] : -1, POLLOUT, 0}};
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ADD_FAILURE() << "premiers did not end within " << seconds_allowed(timeout_seconds) << " s";
            break;
        }
        if (::poll(watched, 2, 100) < 0) {
            continue;
        }
        if (input_open && (watched[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t count = ::write(to_child[1], input.data() + sent, input.size() - sent);
            if (count > 0) {
                sent += static_cast<std::size_t>(count);
            }
            if (count < 0 || input_done()) {
                close_input();
            }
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
            if (input_open && input_done()) {
                close_input();
            }
        }
    }
    if (input_open) {
        ::close(to_child[1]);
    }
    ::close(from_child[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFEXITED(status)) {
        result.exit_status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return result;
}
