#include "stop_signals.hpp"

#include <initializer_list>
#include <pthread.h>

// Blocked in this thread's signal mask; a thread started meanwhile keeps them blocked for good.
stop_signals_held::stop_signals_held()
{
    sigset_t held;
    sigemptyset(&held);
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        sigaddset(&held, signal_number);
    }
    ::pthread_sigmask(SIG_BLOCK, &held, &previous_);
}

stop_signals_held::~stop_signals_held()
{
    ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}
