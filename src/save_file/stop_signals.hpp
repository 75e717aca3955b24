#pragma once

#include <csignal>

// Holds back, for the life of the object, the signals whose default action ends the program
// (Ctrl+C, a closed terminal, termination, quit). They are delivered as soon as it ends.
struct stop_signals_held {
    sigset_t previous{};

    stop_signals_held()
    {
        sigset_t held;
        sigemptyset(&held);
        for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
            sigaddset(&held, signal_number);
        }
        ::pthread_sigmask(SIG_BLOCK, &held, &previous);
    }
    ~stop_signals_held() { ::pthread_sigmask(SIG_SETMASK, &previous, nullptr); }
    stop_signals_held(const stop_signals_held&) = delete;
    stop_signals_held& operator=(const stop_signals_held&) = delete;
};
