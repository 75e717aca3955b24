/*
 * Reads a run of save file lines on a second thread while the loading reads others. Each
 * read_apart is paired with one take_lines_read before the next. The mutex guards the flags, and
 * one condition variable wakes either side; the apart reader and list are used unlocked, the flags
 * giving them to one thread at a time.
 */
#include "load_helper.hpp"

#include "stop_signals.hpp"

#include <system_error>
#include <utility>

namespace {

void help_loading(load_helper& helper)
{
    std::unique_lock guard(helper.lock);
    for (;;) {
        helper.changed.wait(guard, [&] { return helper.lines_waiting || helper.stopping; });
        if (helper.stopping) {
            return;
        }
        // Cleared under the lock, this claims the lines: take_lines_read then waits instead of
        // reading them a second time.
        helper.lines_waiting = false;
        const std::string_view lines = helper.lines;
        guard.unlock();
        std::exception_ptr failure;
        try {
            helper.apart_reader = {};
            helper.numbers_read = {};
            read_save_text(helper.apart_reader, lines, helper.numbers_read);
        } catch (...) {
            // Kept for take_lines_read to raise: an exception leaving the thread's function would
            // end the program.
            failure = std::current_exception();
        }
        guard.lock();
        helper.failure = failure;
        helper.lines_read = true;
        helper.changed.notify_all();
    }
}

} // namespace

load_helper::load_helper()
{
    try {
        // The stop signals go to the loading's own thread.
        const stop_signals_held signals_held;
        thread = std::jthread(help_loading, std::ref(*this));
    } catch (const std::system_error&) {
        // The loading then reads every line itself.
    }
}

load_helper::~load_helper()
{
    // The guard is released before the members are destroyed; thread, declared last, is joined
    // first, while the mutex still exists.
    const std::lock_guard guard(lock);
    stopping = true;
    changed.notify_all();
}

bool helper_running(const load_helper& helper)
{
    return helper.thread.joinable();
}

void read_apart(load_helper& helper, std::string_view lines)
{
    const std::lock_guard guard(helper.lock);
    helper.lines = lines;
    helper.lines_waiting = true;
    helper.lines_read = false;
    helper.changed.notify_all();
}

void take_lines_read(load_helper& helper, save_text_reader& reader, prime_list& primes)
{
    std::unique_lock guard(helper.lock);
    if (helper.lines_waiting) {
        // The helper's thread has not been given the processor yet: the lines are read here
        // rather than waited for.
        helper.lines_waiting = false;
        const std::string_view lines = helper.lines;
        guard.unlock();
        read_save_text(reader, lines, primes);
        return;
    }
    helper.changed.wait(guard, [&] { return helper.lines_read; });
    if (helper.failure) {
        std::rethrow_exception(std::exchange(helper.failure, nullptr));
    }
    // Reached only without a failure, so numbers from a partial reading never enter primes.
    primes.append(helper.numbers_read);
    add_lines_read_apart(reader, helper.apart_reader);
}
