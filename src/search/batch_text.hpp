#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

// The save file's text of a batch: the lines of its primes, written from its bits a chunk at a
// time into text space that the batch holds only while it is written and recorded. Each chunk's
// place in the text is known before any is written, so that two threads can write chunks of one
// batch at once.

struct found_batch;

struct batch_text {
    std::vector<std::size_t> chunk_start; // per chunk, then the text's length
    std::unique_ptr<char[]> space;        // text_space_room bytes, when the batch has text space
};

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
