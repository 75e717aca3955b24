/*
 * Runs a second thread that reads one block of the file at a time, handed over and taken back
 * through flags guarded by one lock. A hand-over sets block_waiting; whoever clears it, the thread
 * or the caller taking the block back, does the reading, with the lock released. The thread then
 * reports through block_done and failure. Each hand-over is to be followed by a take before the
 * next, since there is a single block_read to reuse.
 */
#include "load_helper.hpp"

#include "stop_signals.hpp"

#include <cerrno>
#include <string_view>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace {

// Reads the block and its complete lines into block.numbers, which the caller has set.
void read_block_lines(block_read& block, int fd, std::uint64_t offset)
{
    read_file_block(block, fd, offset);
    block.reader = {};
    const std::string_view text(block.bytes.data(), block.size);
    const std::size_t first_line_end = text.find('\n');
    block.has_line_end = !block.failed && first_line_end != std::string_view::npos;
    if (!block.has_line_end) {
        return;
    }
    // For the text "7\n11\n13\n1", lines_begin is 2 and lines_end is 8, so "11\n13\n" is read
    // here. With a single line feed the two are equal and nothing is read.
    block.lines_begin = first_line_end + 1;
    block.lines_end = text.rfind('\n') + 1;
    read_save_text(block.reader, text.substr(block.lines_begin, block.lines_end - block.lines_begin), block.numbers);
}

void help_loading(load_helper& helper)
{
    std::unique_lock guard(helper.lock);
    for (;;) {
        helper.changed.wait(guard, [&] { return helper.block_waiting || helper.stopping; });
        // Tested before block_waiting is cleared, so a block still waiting at shutdown is dropped
        // unread.
        if (helper.stopping) {
            return;
        }
        helper.block_waiting = false;
        guard.unlock();
        std::exception_ptr failure;
        try {
            read_block_lines(helper.block, helper.fd, helper.offset);
        } catch (...) {
            failure = std::current_exception();
        }
        guard.lock();
        // Set after every block, to null on success, so no earlier failure lingers.
        helper.failure = failure;
        helper.block_done = true;
        helper.changed.notify_all();
    }
}

} // namespace

void read_file_block(block_read& block, int fd, std::uint64_t offset)
{
    block.bytes.resize(load_block_size);
    block.size = 0;
    block.failed = false;
    // pread may return fewer bytes than asked for; only a count of 0 means the end of the file.
    while (block.size < load_block_size) {
        const ssize_t count = ::pread(fd, block.bytes.data() + block.size, load_block_size - block.size,
                                      static_cast<off_t>(offset + block.size));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            block.failed = true;
            return;
        }
        if (count == 0) {
            return;
        }
        block.size += static_cast<std::size_t>(count);
    }
}

load_helper::load_helper()
{
    try {
        // The stop signals go to the loading's own thread.
        const stop_signals_held signals_held;
        thread = std::jthread(help_loading, std::ref(*this));
    } catch (const std::system_error&) {
        // The loading then reads every block itself.
    }
}

load_helper::~load_helper()
{
    // The guard is released before the members are destroyed, so the thread can wake, see stopping
    // and be joined by its own destructor.
    const std::lock_guard guard(lock);
    stopping = true;
    changed.notify_all();
}

bool helper_running(const load_helper& helper)
{
    return helper.thread.joinable();
}

void read_block_apart(load_helper& helper, int fd, std::uint64_t offset, prime_list following)
{
    const std::lock_guard guard(helper.lock);
    helper.fd = fd;
    helper.offset = offset;
    helper.block.numbers = std::move(following);
    helper.block_waiting = true;
    // Without this, the next take could return on the previous block's completion.
    helper.block_done = false;
    helper.changed.notify_all();
}

const block_read& take_block_read(load_helper& helper)
{
    std::unique_lock guard(helper.lock);
    if (helper.block_waiting) {
        // The helper's thread has not been given the processor yet: the block is read here
        // rather than waited for.
        helper.block_waiting = false;
        guard.unlock();
        read_block_lines(helper.block, helper.fd, helper.offset);
        return helper.block;
    }
    helper.changed.wait(guard, [&] { return helper.block_done; });
    if (helper.failure) {
        // A read error is not raised here: it comes back as failed in the block.
        std::rethrow_exception(std::exchange(helper.failure, nullptr));
    }
    return helper.block;
}
