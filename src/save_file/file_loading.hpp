#pragma once

#include "platform/file.hpp"
#include "prime_list.hpp"
#include "save_file_parser.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

// Reading a whole save file into a list, on as many threads as the program may run on, up to
// eight: the file is read in blocks dealt out in turn, so that the threads share the copying from
// the kernel's cache as well as the reading of the lines. The loading's own thread reads the first
// block of each round, in its place in the file; every other thread reads its block apart, not
// knowing the lines before it: the complete lines that start in it go into a list of their own,
// and the loading's reader takes the blocks in, in file order, reading itself the ends of lines a
// block shares with its neighbours. Each thread starts on its next block as soon as its last one
// is taken in. Where no other thread can be had, the loading reads every block itself.

// The memory the blocks take, shared out among the threads: the fewer threads, the larger their
// blocks, and the fewer times they wait for one another.
inline constexpr std::size_t load_memory = std::size_t{8} << 20;

// The most threads that read one file.
inline constexpr unsigned most_loading_threads = 8;

// How many threads read a file: as many as the program may run on, up to most_loading_threads.
unsigned loading_threads();

// The size of each block, for a loading on threads threads: whole pages.
std::size_t load_block_size(unsigned threads);

// Reads the numbers of file from its start to its end into primes (appending), and passes the
// text of every block taken in to seen, in file order. Stops once the list holds more than most_numbers
// entries, which the summary then says. Nothing when the file cannot be read.
std::optional<load_summary> load_numbers(const os_file& file, prime_list& primes, std::uint64_t most_numbers,
                                         const std::function<void(std::string_view)>& seen);
