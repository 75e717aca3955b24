#pragma once

#include "prime_list_memory.hpp"
#include "save_file_parser.hpp"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

// The loading's second thread. While the loading reads the earlier lines of a block into the
// list, it reads the later ones apart; while it has nothing to read, it provides the list's
// memory ahead of the appends, the kernel's work of providing fresh pages being as costly as
// the reading itself. When no second thread can be had, the loading does it all.
struct load_helper {
    explicit load_helper(const std::vector<std::uint32_t>& prime_list);
    ~load_helper();
    load_helper(const load_helper&) = delete;
    load_helper& operator=(const load_helper&) = delete;

    std::mutex lock;
    std::condition_variable changed;
    std::string_view lines;       // handed over to read: complete lines, from a line start
    bool lines_waiting = false;
    bool lines_read = false;
    bool stopping = false;
    std::size_t list_size = 0;    // entries in the list when the lines were handed over
    save_text_reader apart_reader;
    std::vector<std::uint32_t> numbers_read;
    std::exception_ptr failure;   // what stopped the reading of the lines
    prime_list_room room;
    std::jthread thread;          // not running when none could be had
};

// Whether lines can be handed over.
bool helper_running(const load_helper& helper);

// Hands over lines to read apart: complete lines that follow, in the file, what the loading's own
// reader is given until the lines are taken back. They must stay in place until then.
void read_apart(load_helper& helper, std::string_view lines, std::size_t list_size);

// Takes back the lines handed over: reads them into prime_list and reader if the helper has not
// started on them, else waits for it to have read them, appends their numbers to prime_list and
// accounts for them in reader. Raises what stopped their reading, if anything did.
void take_lines_read(load_helper& helper, save_text_reader& reader, std::vector<std::uint32_t>& prime_list);
