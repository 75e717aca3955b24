#include "stop_signals.hpp"

#include <algorithm>
#include <initializer_list>
#include <pthread.h>
#include <sched.h>
#include <thread>
#include <utility>

// Blocked in this thread's signal mask.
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

// A thread started while they are blocked keeps them blocked for good.
joined_thread start_thread_without_stops(std::function<void()> work)
{
    const stop_signals_held held_while_starting;
    return joined_thread(std::thread(std::move(work)));
}

unsigned processors_to_run_on()
{
#if defined(__linux__)
    cpu_set_t bound;
    if (::sched_getaffinity(0, sizeof bound, &bound) == 0 && CPU_COUNT(&bound) > 0) {
        return static_cast<unsigned>(CPU_COUNT(&bound));
    }
#endif
    return std::max(std::thread::hardware_concurrency(), 1U);
}
