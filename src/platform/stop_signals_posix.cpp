#include "stop_signals.hpp"

#include <algorithm>
#include <cstddef>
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

namespace {

// The stack size of the threads started while it lives, where glibc lets a program choose it;
// the size before comes back when it ends. Only one thread starts threads at a time.
class thread_stack_size {
public:
    explicit thread_stack_size([[maybe_unused]] std::size_t bytes)
    {
#if defined(__GLIBC__)
        pthread_attr_t chosen;
        if (bytes == 0 || ::pthread_getattr_default_np(&previous_) != 0 || ::pthread_attr_init(&chosen) != 0) {
            return;
        }
        chosen_ = ::pthread_attr_setstacksize(&chosen, bytes) == 0 && ::pthread_setattr_default_np(&chosen) == 0;
        ::pthread_attr_destroy(&chosen);
        if (!chosen_) {
            ::pthread_attr_destroy(&previous_);
        }
#endif
    }

    ~thread_stack_size()
    {
#if defined(__GLIBC__)
        if (chosen_) {
            ::pthread_setattr_default_np(&previous_);
            ::pthread_attr_destroy(&previous_);
        }
#endif
    }

    thread_stack_size(const thread_stack_size&) = delete;
    thread_stack_size& operator=(const thread_stack_size&) = delete;

private:
#if defined(__GLIBC__)
    pthread_attr_t previous_{};
    bool chosen_ = false;
#endif
};

} // namespace

// A thread started while they are blocked keeps them blocked for good.
joined_thread start_thread_without_stops(std::function<void()> work, std::size_t stack_bytes)
{
    const stop_signals_held held_while_starting;
    const thread_stack_size stack_size(stack_bytes);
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
