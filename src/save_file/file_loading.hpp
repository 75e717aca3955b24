#pragma once

#include "platform/file.hpp"
#include "prime_list.hpp"
#include "save_file_parser.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

// Reading a whole save file into a list, on two threads: each reads every other 4 MB block of the
// file, from the kernel's cache and into a list, so that both share the copying as well as the
// reading of the lines. The second thread reads its block apart, not knowing the lines before it:
// the complete lines that start in it go into a list of their own, and the loading's reader takes
// in the block after its own, in file order, reading itself the ends of lines the block shares
// with its neighbours. When no second thread can be had, the loading reads every block itself.

// Reads the numbers of file from its start to its end into primes (appending), and passes the
// text of every block taken in to seen, in file order. Stops once the list holds more than most_numbers
// entries, which the summary then says. Nothing when the file cannot be read.
std::optional<load_summary> load_numbers(const os_file& file, prime_list& primes, std::uint64_t most_numbers,
                                         const std::function<void(std::string_view)>& seen);
