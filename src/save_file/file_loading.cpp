#include "file_loading.hpp"

#include "platform/memory_pages.hpp"
#include "platform/stop_signals.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <utility>
#include <vector>

namespace {

// The stack of each of the loading's other threads: it reads and parses with a few small frames.
constexpr std::size_t helper_stack_bytes = std::size_t{256} << 10;

// One block of the file. When read apart, the complete lines that start in it are read on their
// own, and the bytes before and after them are left to the loading's reader, which alone knows
// the lines they end and start.
struct block_read {
    std::unique_ptr<char[]> bytes; // capacity bytes once read into
    std::size_t capacity = 0;      // the block size of the loading
    std::size_t size = 0;          // bytes read: less than a block only at the end of the file
    bool failed = false;           // the file could not be read
    bool has_line_end = false;     // when not, the whole block continues the line before it
    std::size_t lines_begin = 0;   // just past the block's first line end
    std::size_t lines_end = 0;     // just past its last line end
    save_text_reader reader;       // what the lines from lines_begin to lines_end hold
    prime_list numbers;

    std::string_view text() const { return {bytes.get(), size}; }
    // A block shorter than the others ends the file.
    bool ends_file() const { return size < capacity; }
};

// Gives the block its bytes, block_size of them.
void make_room(block_read& block, std::size_t block_size)
{
    // Left uninitialised, its pages mapped at once: only the bytes read into it are looked at.
    block.bytes = std::unique_ptr<char[]>(new char[block_size]);
    block.capacity = block_size;
    map_pages_ahead(block.bytes.get(), block_size);
}

// Reads the block of file at offset into block.bytes; sets size, or failed.
void read_file_block(block_read& block, const os_file& file, std::uint64_t offset)
{
    block.size = 0;
    block.failed = false;
    while (block.size < block.capacity) {
        const std::optional<std::size_t> count =
            read_at(file, block.bytes.get() + block.size, block.capacity - block.size, offset + block.size);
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

// One of the loading's other threads, reading one block apart at a time. Its state is shared with the
// loading's thread and guarded by its lock; the block itself belongs to whichever thread the
// state says reads it.
class load_helper {
public:
    // Its block's bytes are made room for here, on the loading's thread: the loading goes on
    // without this thread when memory is short, rather than failing.
    explicit load_helper(std::size_t block_size)
    {
        make_room(block_, block_size);
        try {
            // The stop signals go to the loading's own thread. A small stack, as the thread needs
            // little: the stacks of as many threads as the processors would otherwise take the
            // address space that the run after the loading needs.
            thread_ = start_thread_without_stops([this] { help(); }, helper_stack_bytes);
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

// The other threads of the loading of a file of file_size bytes read in blocks of block_size: one
// for each block past the first, up to threads in all, as many as can be started.
std::vector<std::unique_ptr<load_helper>> start_load_helpers(std::optional<std::uint64_t> file_size, unsigned threads,
                                                             std::size_t block_size)
{
    const std::uint64_t blocks = file_size.value_or(0) / block_size + 1;
    const auto wanted = static_cast<unsigned>(std::min<std::uint64_t>(blocks, threads));
    std::vector<std::unique_ptr<load_helper>> helpers;
    helpers.reserve(wanted);
    try {
        while (helpers.size() + 1 < wanted) {
            auto helper = std::make_unique<load_helper>(block_size);
            if (!helper->running()) {
                break;
            }
            helpers.push_back(std::move(helper));
        }
    } catch (const std::bad_alloc&) {
        // Those already started read the file.
    }
    return helpers;
}

} // namespace

unsigned loading_threads()
{
    return std::min(processors_to_run_on(), most_loading_threads);
}

std::size_t load_block_size(unsigned threads)
{
    constexpr std::size_t page = 4096;
    return load_memory / std::max(threads, 1U) / page * page;
}

std::optional<load_summary> load_numbers(const os_file& file, prime_list& primes, std::uint64_t most_numbers,
                                         const std::function<void(std::string_view)>& seen)
{
    save_text_reader reader;
    const unsigned threads = loading_threads();
    const std::size_t block_size = load_block_size(threads);
    const std::vector<std::unique_ptr<load_helper>> helpers = start_load_helpers(size_of(file), threads, block_size);
    block_read own_block;
    make_room(own_block, block_size);
    // A round is the loading's own block, then one block for each other thread.
    const std::uint64_t round_size = std::uint64_t{block_size} * (helpers.size() + 1);
    const auto read_apart_next = [&](std::size_t helper, std::uint64_t round_start) {
        helpers[helper]->read_apart(file, round_start + std::uint64_t{block_size} * (helper + 1),
                                    primes.following_entries());
    };
    for (std::uint64_t round_start = 0;; round_start += round_size) {
        if (primes.size() > most_numbers) {
            reader.summary.too_many_numbers = true;
            return reader.summary;
        }
        read_file_block(own_block, file, round_start);
        if (own_block.failed) {
            return std::nullopt;
        }
        seen(own_block.text());
        read_save_text(reader, own_block.text(), primes);
        // At the end of the file, the blocks read apart past it are left aside.
        bool file_end = own_block.ends_file();
        if (round_start == 0 && !file_end) {
            // Only once the first block is read does the list know how many entries it still keeps:
            // lists of the blocks after it then keep none, and their lines are only counted.
            for (std::size_t helper = 0; helper != helpers.size(); ++helper) {
                read_apart_next(helper, 0);
            }
        }
        for (std::size_t helper = 0; helper != helpers.size() && !file_end; ++helper) {
            if (primes.size() > most_numbers) {
                reader.summary.too_many_numbers = true;
                return reader.summary;
            }
            const block_read& block = helpers[helper]->take();
            if (block.failed) {
                return std::nullopt;
            }
            seen(block.text());
            // Past a zero byte nothing more is loaded, but the blocks are still read through: the
            // reopening checks that the file still ends as it was read.
            take_in_block(reader, block, primes);
            file_end = block.ends_file();
            if (!file_end) {
                read_apart_next(helper, round_start + round_size);
            }
        }
        if (file_end) {
            load_summary summary = finish_save_text(reader, primes);
            summary.too_many_numbers = primes.size() > most_numbers;
            return summary;
        }
    }
}
