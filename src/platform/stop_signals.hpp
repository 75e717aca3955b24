#pragma once

#include "joined_thread.hpp"

#include <cstddef>
#include <functional>

#if !defined(_WIN32)
#include <csignal>
#endif

// Holds back, for the life of the object, what ends the program from outside: Ctrl+C, a closed
// terminal or console window, termination, quit. It takes effect as soon as the object ends. Held
// around each write to a regular save file, so that the file keeps whole lines.
class stop_signals_held {
public:
    stop_signals_held();
    ~stop_signals_held();
    stop_signals_held(const stop_signals_held&) = delete;
    stop_signals_held& operator=(const stop_signals_held&) = delete;

private:
#if !defined(_WIN32)
    sigset_t previous_{};
#endif
};

// Starts a thread that never takes those stops: they reach the thread that writes the save file,
// which holds them back only while it writes. Throws std::system_error as std::thread does.
// A stack_bytes other than 0 asks for a stack of that size where the system lets a program choose
// (glibc): a thread that needs little then takes little address space, even once it has ended,
// since the system keeps ended threads' stacks for the next ones.
joined_thread start_thread_without_stops(std::function<void()> work, std::size_t stack_bytes = 0);

// The processors the program's threads may run on, at least 1: those the process is bound to
// where the system tells (taskset, a container's share), else all the machine has.
unsigned processors_to_run_on();
