#pragma once

#include "prime_list.hpp"
#include "save_file_parser.hpp"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

// The loading's second thread: while the loading reads one block of the file, from the disk and
// into the list, it reads the next block, into a list of its own; the loading then takes that
// block in, in file order. Both threads so share the copying out of the kernel's cache as well as
// the reading of the lines. When no second thread can be had, the loading reads every block itself.

// Bytes read from the file at a time, by each thread.
inline constexpr std::size_t load_block_size = std::size_t{1} << 22;

// One block of the file, read apart from the lines before it: the complete lines that start in
// it are read on their own, and the bytes before and after them are left to the loading's reader,
// which alone knows the lines they end and start.
struct block_read {
    std::vector<char> bytes;
    std::size_t size = 0;       // bytes read: less than a block only at the end of the file
    bool failed = false;        // the file could not be read
    bool has_line_end = false;  // when not, the whole block continues the line before it
    std::size_t lines_begin = 0; // just past the block's first line end
    std::size_t lines_end = 0;   // just past its last line end
    save_text_reader reader;    // what the lines from lines_begin to lines_end hold
    prime_list numbers;
};

// Reads the block of fd at offset into block.bytes; sets size, or failed.
void read_file_block(block_read& block, int fd, std::uint64_t offset);

struct load_helper {
    load_helper();
    ~load_helper();
    load_helper(const load_helper&) = delete;
    load_helper& operator=(const load_helper&) = delete;

    std::mutex lock;
    std::condition_variable changed;
    int fd = -1;                 // the block handed over: fd at offset
    std::uint64_t offset = 0;
    bool block_waiting = false;  // handed over, not started on
    bool block_done = false;
    bool stopping = false;
    block_read block;
    std::exception_ptr failure;  // what stopped the reading of the block
    std::jthread thread;         // not running when none could be had
};

// Whether blocks can be handed over.
bool helper_running(const load_helper& helper);

// Hands over the block of fd at offset, to be read apart; its numbers go to following, a list
// that follows the loading's (prime_list::following_entries).
void read_block_apart(load_helper& helper, int fd, std::uint64_t offset, prime_list following);

// Takes back the block handed over, once read: here, if the helper has not started on it. Raises
// what stopped its reading, if anything did.
const block_read& take_block_read(load_helper& helper);
