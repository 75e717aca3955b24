#include "file_loading.hpp"

#include "platform/memory_pages.hpp"
#include "platform/stop_signals.hpp"

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace {

// Bytes read from the file at a time, by each thread.
constexpr std::size_t load_block_size = std::size_t{1} << 22;

// One block of the file. When read apart, the complete lines that start in it are read on their
// own, and the bytes before and after them are left to the loading's reader, which alone knows
// the lines they end and start.
struct block_read {
    std::unique_ptr<char[]> bytes; // load_block_size bytes once read into
    std::size_t size = 0;          // bytes read: less than a block only at the end of the file
    bool failed = false;           // the file could not be read
    bool has_line_end = false;     // when not, the whole block continues the line before it
    std::size_t lines_begin = 0;   // just past the block's first line end
    std::size_t lines_end = 0;     // just past its last line end
    save_text_reader reader;       // what the lines from lines_begin to lines_end hold
    prime_list numbers;

    std::string_view text() const { return {bytes.get(), size}; }
};

// Reads the block of file at offset into block.bytes; sets size, or failed.
void read_file_block(block_read& block, const os_file& file, std::uint64_t offset)
{
    if (!block.bytes) {
        // Left uninitialised, its pages mapped at once: only the bytes read into it are looked at.
        block.bytes = std::unique_ptr<char[]>(new char[load_block_size]);
        map_pages_ahead(block.bytes.get(), load_block_size);
    }
    block.size = 0;
    block.failed = false;
    while (block.size < load_block_size) {
        const std::optional<std::size_t> count =
            read_at(file, block.bytes.get() + block.size, load_block_size - block.size, offset + block.size);
        if (!count) {
            block.failed = true;
            return;
        }
        if (*count == 0) {
            return;
        }
        block.size += *count;
    }
}

// Reads the block and its complete lines into block.numbers, which the caller has set.
void read_block_apart(block_read& block, const os_file& file, std::uint64_t offset)
{
    read_file_block(block, file, offset);
    block.reader = {};
    const std::size_t first_line_end = block.text().find('\n');
    block.has_line_end = !block.failed && first_line_end != std::string_view::npos;
    if (!block.has_line_end) {
        return;
    }
    block.lines_begin = first_line_end + 1;
    block.lines_end = block.text().rfind('\n') + 1;
    read_save_text(block.reader, block.text().substr(block.lines_begin, block.lines_end - block.lines_begin),
                   block.numbers);
}

// Takes in a block read apart, after the text before it: the end of the line it starts in, the
// lines read apart, then the start of its last line.
void take_in_block(save_text_reader& reader, const block_read& block, prime_list& primes)
{
    if (!block.has_line_end) {
        read_save_text(reader, block.text(), primes);
        return;
    }
    read_save_text(reader, block.text().substr(0, block.lines_begin), primes);
    if (stopped_at_zero_byte(reader)) {
        return;
    }
    primes.append(block.numbers);
    add_lines_read_apart(reader, block.reader);
    read_save_text(reader, block.text().substr(block.lines_end), primes);
}

// The loading's second thread, reading one block apart at a time. Its state is shared with the
// loading's thread and guarded by its lock; the block itself belongs to whichever thread the
// state says reads it.
class load_helper {
public:
    load_helper()
    {
        try {
            // The stop signals go to the loading's own thread.
            thread_ = start_thread_without_stops([this] { help(); });
        } catch (const std::system_error&) {
            // The loading then reads every block itself.
        }
    }

    // Waits for the block being read, if any, before the thread is joined.
    ~load_helper()
    {
        const std::lock_guard guard(lock_);
        stopping_ = true;
        changed_.notify_all();
    }

    load_helper(const load_helper&) = delete;
    load_helper& operator=(const load_helper&) = delete;

    bool running() const { return thread_.joinable(); }

    // Hands over the block of file at offset, to be read apart; its numbers go to following, a list
    // that follows the loading's (prime_list::following_entries).
    void read_apart(const os_file& file, std::uint64_t offset, prime_list following)
    {
        const std::lock_guard guard(lock_);
        file_ = &file;
        offset_ = offset;
        block_.numbers = std::move(following);
        block_waiting_ = true;
        block_done_ = false;
        changed_.notify_all();
    }

    // Takes back the block handed over, once read: here, if the thread has not started on it.
    // Raises what stopped its reading, if anything did.
    const block_read& take()
    {
        std::unique_lock guard(lock_);
        if (block_waiting_) {
            // The thread has not been given the processor yet: the block is read here rather
            // than waited for.
            block_waiting_ = false;
            guard.unlock();
            read_block_apart(block_, *file_, offset_);
            return block_;
        }
        changed_.wait(guard, [&] { return block_done_; });
        if (failure_) {
            std::rethrow_exception(std::exchange(failure_, nullptr));
        }
        return block_;
    }

private:
    void help()
    {
        std::unique_lock guard(lock_);
        for (;;) {
            changed_.wait(guard, [&] { return block_waiting_ || stopping_; });
            if (stopping_) {
                return;
            }
            block_waiting_ = false;
            guard.unlock();
            std::exception_ptr failure;
            try {
                read_block_apart(block_, *file_, offset_);
            } catch (...) {
                failure = std::current_exception();
            }
            guard.lock();
            failure_ = failure;
            block_done_ = true;
            changed_.notify_all();
        }
    }

    std::mutex lock_;
    std::condition_variable changed_;
    const os_file* file_ = nullptr; // the block handed over: file_ at offset_
    std::uint64_t offset_ = 0;
    bool block_waiting_ = false; // handed over, not started on
    bool block_done_ = false;
    bool stopping_ = false;
    block_read block_;
    std::exception_ptr failure_; // what stopped the reading of the block
    joined_thread thread_;       // last, so that it stops before the rest goes
};

} // namespace

std::optional<load_summary> load_numbers(const os_file& file, prime_list& primes, std::uint64_t most_numbers,
                                         const std::function<void(std::string_view)>& seen)
{
    save_text_reader reader;
    block_read own_block;
    load_helper helper;
    for (std::uint64_t offset = 0;;) {
        if (primes.size() > most_numbers) {
            reader.summary.too_many_numbers = true;
            return reader.summary;
        }
        // Past a zero byte nothing more is loaded, but the blocks are still read through: the
        // reopening checks that the file still ends as it was read.
        const bool next_read_apart = helper.running() && !stopped_at_zero_byte(reader);
        if (next_read_apart) {
            helper.read_apart(file, offset + load_block_size, primes.following_entries());
        }
        read_file_block(own_block, file, offset);
        if (own_block.failed) {
            return std::nullopt;
        }
        seen(own_block.text());
        read_save_text(reader, own_block.text(), primes);
        offset += load_block_size;
        // At the end of the file, the block read apart, past it, is left aside.
        bool file_end = own_block.size < load_block_size;
        if (next_read_apart && !file_end) {
            const block_read& next_block = helper.take();
            if (next_block.failed) {
                return std::nullopt;
            }
            seen(next_block.text());
            take_in_block(reader, next_block, primes);
            offset += load_block_size;
            file_end = next_block.size < load_block_size;
        }
        if (file_end) {
            load_summary summary = finish_save_text(reader, primes);
            summary.too_many_numbers = primes.size() > most_numbers;
            return summary;
        }
    }
}
