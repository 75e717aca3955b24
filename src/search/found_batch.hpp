#pragma once

#include "search/variants/candidate_bits.hpp"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

// Odd candidates per block, and so per batch: a few milliseconds of search, so that progress
// stays live and an interrupted run loses little, while the write calls stay few.
inline constexpr std::size_t batch_candidates = std::size_t{1} << 18;

// Words of a block whose lines are written at a time: the writing of a batch's lines is shared
// out in chunks between the two threads, whichever is idle.
inline constexpr std::size_t chunk_words = 256;

// The primes of one block, in increasing order, as bits, and the save file's text of them: their
// lines, written from the bits a chunk at a time into text space that the batch holds only while
// it is written and recorded. Each chunk's place in the text is known before any is written, so
// that two threads can write chunks of one batch at once. A batch's space is reused.
struct found_batch {
    struct lines_text {
        std::vector<std::size_t> chunk_start; // per chunk, then the text's length
        std::unique_ptr<char[]> space;        // text_space_room bytes, when the batch has text space
    };

    std::vector<std::uint64_t> standing;   // bit i: the candidate first_candidate + 2i is prime
    std::vector<std::size_t> chunk_primes; // the primes among each chunk_words words
    lines_text text;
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
            visit(static_cast<std::uint32_t>(
                candidate_of_bit(batch.first_candidate, word, static_cast<std::uint64_t>(std::countr_zero(bits)))));
        }
    }
}

// The most a batch's lines take: every candidate a prime of 10 digits.
std::size_t text_space_room();

// Text space for a batch. Only the pages its lines reach are ever touched, a few hundred
// kilobytes for a search's primes.
std::unique_ptr<char[]> make_text_space();

// Works out where each chunk's lines go, from the primes the finder counted in it.
void lay_out_lines(found_batch& batch);

std::size_t chunk_count(const found_batch& batch);

// Writes the lines of the primes of chunk into the batch's text space, which it must have.
void write_chunk_lines(found_batch& batch, std::size_t chunk);

// The save file's lines of the batch's primes, once every chunk's are written.
std::string_view save_file_lines(const found_batch& batch);
