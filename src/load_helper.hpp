#pragma once

#include "prime_list.hpp"
#include "save_file_parser.hpp"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <string_view>
#include <thread>

// The loading's second thread: while the loading reads the earlier lines of a block into the
// list, it reads the later ones apart, into a list of their own. When no second thread can be
// had, the loading reads every line itself.
struct load_helper {
    load_helper();
    ~load_helper();
    load_helper(const load_helper&) = delete;
    load_helper& operator=(const load_helper&) = delete;

    std::mutex lock;
    std::condition_variable changed;
    std::string_view lines;       // handed over to read: complete lines, from a line start
    bool lines_waiting = false;
    bool lines_read = false;
    bool stopping = false;
    save_text_reader apart_reader;
    prime_list numbers_read;
    std::exception_ptr failure;   // what stopped the reading of the lines
    std::jthread thread;          // not running when none could be had
};

// Whether lines can be handed over.
bool helper_running(const load_helper& helper);

// Hands over lines to read apart: complete lines that follow, in the file, what the loading's own
// reader is given until the lines are taken back. They must stay in place until then.
void read_apart(load_helper& helper, std::string_view lines);

// Takes back the lines handed over: reads them into primes and reader if the helper has not
// started on them, else waits for it to have read them, appends their numbers to primes and
// accounts for them in reader. Raises what stopped their reading, if anything did.
void take_lines_read(load_helper& helper, save_text_reader& reader, prime_list& primes);
