#pragma once

#include "block_sieve.hpp"
#include "prime_list.hpp"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

// The finder: classifies the odd candidates block by block with the sieve, keeping the divisors
// in use those that trying each candidate against the list as it grows would use, which is_prime
// below defines. It never touches the list itself: it works from a copy of the list's first
// entries.

struct primality {
    bool prime;
    // Size of the list when the candidate was tested, before any append.
    std::uint32_t known_count;
};

// The reference test, one candidate at a time: a candidate is prime when none of the first k
// entries of the list divides it, k being the smallest whole number whose square is at least the
// list size. From the list 2, 3 this classifies every odd candidate up to 4294967295 correctly.
// The finder's results are, by construction and by test, those of is_prime on each candidate
// in turn, each prime appended to the list before the next candidate.
primality is_prime(std::uint32_t candidate, const prime_list& primes);

// Odd candidates per block, and so per batch: a few milliseconds of search, so that progress
// stays live and an interrupted run loses little, while the write calls stay few.
inline constexpr std::size_t batch_candidates = std::size_t{1} << 18;

// Words of a block scanned for its primes at a time: the scanning of a block is shared out in
// chunks between the two threads, whichever is idle.
inline constexpr std::size_t scan_chunk_words = 256;

// The primes of one block, in increasing order: the finder leaves them as bits, with the place of
// each chunk's lines in the save file's text, and scan_chunk writes a chunk's lines into text,
// space that a batch holds only while it is scanned and recorded. A batch's space is reused.
struct found_batch {
    std::vector<std::uint64_t> standing; // bit i: the candidate first_candidate + 2i is prime
    std::vector<std::size_t> text_start; // in text, per chunk, then the text's length
    std::unique_ptr<char[]> text;        // batch_text_room bytes, when the batch has text space
    std::size_t count = 0;
    std::uint32_t last_prime = 0; // when count is not 0
    std::uint64_t first_candidate = 0;
    std::uint64_t next_candidate = 0; // the first candidate of the next block
};

// The most a batch's lines take: every candidate a prime of 10 digits.
inline constexpr std::size_t batch_text_room = batch_candidates * 11;

// Text space for a batch. Only the pages its lines reach are ever touched, a few hundred
// kilobytes for a search's primes.
std::unique_ptr<char[]> make_batch_text();

std::size_t chunk_count(const found_batch& batch);
// Writes the save file's lines of the primes of chunk into batch.text, which it must have.
void scan_chunk(found_batch& batch, std::size_t chunk);
// The save file's lines of the batch's primes, once every chunk is scanned.
std::string_view batch_text(const found_batch& batch);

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

// The first entries of the list, the only ones the divisors are taken from, extended with the
// primes found until they hold all the entries the search can need.
struct divisor_supply {
    std::vector<std::uint32_t> source;
    std::uint64_t in_use = 0; // entries of source crossed off by the sieve
};

struct prime_finder {
    block_sieve sieve;
    divisor_supply divisors;
    std::uint64_t known_count = 0; // entries in the list once the primes found so far are appended
    std::uint64_t candidate = 0;   // the next candidate to classify
    std::uint64_t last = 0;        // the last candidate to classify, 4294967295 at most
    std::uint64_t next_growth = 0; // the list size from which the divisors need looking after again
};

// A finder for the odd candidates from candidate to last, against the list as it stands.
prime_finder start_finder(const prime_list& primes, std::uint64_t candidate, std::uint64_t last);

bool finder_done(const prime_finder& finder);

// Classifies the next block and returns its primes as bits, in the space of batch (a recorded
// batch or an empty one). Its chunks are left to scan.
found_batch find_next_batch(prime_finder& finder, found_batch batch);
