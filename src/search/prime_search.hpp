#pragma once

#include "prime_list.hpp"
#include "save_file/save_file.hpp"

#include <cstdint>
#include <ostream>

// The search for primes: the multiples of the primes already known crossed off over blocks of
// candidates, which gives exactly what trial division against them in list order gives. This
// module holds the three runs with their console texts; each run records what the finder
// (prime_finder) classifies, handed over between threads (batch_handover): the finder's, the text
// thread, which writes the save file's lines, and the recorder's.

enum class run_end {
    limit_passed,       // candidate is greater than the limit
    all_numbers_tested, // 4294967295 has been tested: nothing is left in 32 bits
    write_failed,       // the save file refused a write; it holds every whole line written before
    file_deleted,       // the save file lost its last name: what is written to it is lost
};

// The three runs. Each tests the odd candidates from candidate on, appends every prime found to
// the list and writes it to the save file, and leaves candidate at the next number to test.
// Primes are recorded in batches of at most a few milliseconds of search: a batch reaches
// the list, then the save file, then the console, and its bytes are those of recording the
// primes one at a time.

// Without limit; shows each prime found and the count of primes it was tested against.
run_end run_unlimited(prime_list& primes, std::uint64_t& candidate, save_file& file, std::ostream& console);

// Up to limit (inclusive); shows each prime found against the limit.
run_end run_progress(prime_list& primes, std::uint64_t& candidate, std::uint32_t limit, save_file& file,
                     std::ostream& console);

// Up to limit (inclusive); shows nothing while it runs.
run_end run_silent(prime_list& primes, std::uint64_t& candidate, std::uint32_t limit, save_file& file,
                   std::ostream& console);
