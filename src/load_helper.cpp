#include "load_helper.hpp"

#include "stop_signals.hpp"

#include <system_error>
#include <utility>

namespace {

// How far ahead of the entries loaded the list's memory is provided: a few blocks' worth, so
// that the memory in use stays close to what the list holds.
constexpr std::size_t room_ahead = std::size_t{1} << 24;

void help_loading(load_helper& helper)
{
    std::unique_lock guard(helper.lock);
    while (!helper.stopping) {
        if (helper.lines_waiting) {
            helper.lines_waiting = false;
            const std::string_view lines = helper.lines;
            guard.unlock();
            std::exception_ptr failure;
            try {
                helper.apart_reader = {};
                helper.numbers_read.clear();
                read_save_text(helper.apart_reader, lines, helper.numbers_read);
            } catch (...) {
                failure = std::current_exception();
            }
            guard.lock();
            helper.failure = failure;
            helper.lines_read = true;
            helper.changed.notify_all();
            continue;
        }
        const std::size_t wanted = helper.list_size + room_ahead;
        guard.unlock();
        const bool prepared = prepare_room_piece(helper.room, wanted);
        guard.lock();
        if (!prepared && !helper.lines_waiting && !helper.stopping) {
            helper.changed.wait(guard);
        }
    }
}

} // namespace

load_helper::load_helper(const std::vector<std::uint32_t>& prime_list) : list_size(prime_list.size()), room(prime_list)
{
    try {
        // The stop signals go to the loading's own thread.
        const stop_signals_held signals_held;
        thread = std::jthread(help_loading, std::ref(*this));
    } catch (const std::system_error&) {
        // The loading then reads every line itself, and the appends have the memory provided.
    }
}

load_helper::~load_helper()
{
    const std::lock_guard guard(lock);
    stopping = true;
    changed.notify_all();
}

bool helper_running(const load_helper& helper)
{
    return helper.thread.joinable();
}

void read_apart(load_helper& helper, std::string_view lines, std::size_t list_size)
{
    const std::lock_guard guard(helper.lock);
    helper.lines = lines;
    helper.lines_waiting = true;
    helper.lines_read = false;
    helper.list_size = list_size;
    helper.changed.notify_all();
}

void take_lines_read(load_helper& helper, save_text_reader& reader, std::vector<std::uint32_t>& prime_list)
{
    std::unique_lock guard(helper.lock);
    if (helper.lines_waiting) {
        // Still providing memory, which may take milliseconds a page: the lines are read here
        // rather than waited for.
        helper.lines_waiting = false;
        const std::string_view lines = helper.lines;
        guard.unlock();
        read_save_text(reader, lines, prime_list);
        return;
    }
    helper.changed.wait(guard, [&] { return helper.lines_read; });
    if (helper.failure) {
        std::rethrow_exception(std::exchange(helper.failure, nullptr));
    }
    prime_list.insert(prime_list.end(), helper.numbers_read.begin(), helper.numbers_read.end());
    add_lines_read_apart(reader, helper.apart_reader);
}
