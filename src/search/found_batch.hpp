#pragma once

#include "batch_text.hpp"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

// Odd candidates per block, and so per batch: a few milliseconds of search, so that progress
// stays live and an interrupted run loses little, while the write calls stay few.
inline constexpr std::size_t batch_candidates = std::size_t{1} << 18;

// Words of a block whose lines are written at a time: the writing of a batch's lines is shared
// out in chunks between the two threads, whichever is idle.
inline constexpr std::size_t chunk_words = 256;

// The primes of one block, in increasing order, as bits, and their lines once written. A batch's
// space is reused.
struct found_batch {
    std::vector<std::uint64_t> standing;   // bit i: the candidate first_candidate + 2i is prime
    std::vector<std::size_t> chunk_primes; // the primes among each chunk_words words
    batch_text text;
    std::size_t count = 0;
    std::uint32_t last_prime = 0; // when count is not 0
    std::uint64_t first_candidate = 0;
    std::uint64_t next_candidate = 0; // the first candidate of the next block
};

// Calls visit(prime) for each prime of batch, in increasing order.
template <typename Visit>
void visit_primes(const found_batch& batch, Visit&& visit)
{
    for (std::size_t word = 0; word < batch.standing.size(); ++word) {
        for (std::uint64_t bits = batch.standing[word]; bits != 0; bits &= bits - 1) {
            visit(static_cast<std::uint32_t>(batch.first_candidate + 128 * std::uint64_t{word}
                                             + 2 * static_cast<std::uint64_t>(std::countr_zero(bits))));
        }
    }
}
