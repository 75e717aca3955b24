#include "stop_signals.hpp"

#include <algorithm>
#include <mutex>
#include <thread>
#include <utility>
#include <windows.h>

namespace {

// Held by each write for its length, and taken by the console's handler before Ctrl+C or the
// closing of the console window ends the program, never to be given back: the program then ends
// between two writes, and no write starts after.
std::mutex& writes_under_way()
{
    static std::mutex lock;
    return lock;
}

BOOL WINAPI end_between_writes(DWORD)
{
    writes_under_way().lock();
    // Not handled here: the default handler ends the program.
    return FALSE;
}

} // namespace

stop_signals_held::stop_signals_held()
{
    // Until the first write nothing needs waiting for: the default handler ends the program at once.
    [[maybe_unused]] static const bool handler_installed = ::SetConsoleCtrlHandler(end_between_writes, TRUE) != 0;
    writes_under_way().lock();
}

stop_signals_held::~stop_signals_held()
{
    writes_under_way().unlock();
}

// Windows gives each console event a thread of its own: no thread of the program takes them.
// The stack's size is left to the system's default.
joined_thread start_thread_without_stops(std::function<void()> work, std::size_t /*stack_bytes*/)
{
    return joined_thread(std::thread(std::move(work)));
}

unsigned processors_to_run_on()
{
    return std::max(std::thread::hardware_concurrency(), 1U);
}
