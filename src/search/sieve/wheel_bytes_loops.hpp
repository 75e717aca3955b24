#pragma once

// and_wheel_bytes: a block's bits ANDed with the bits of its wheel bytes, spread to one bit for
// each odd candidate, once a block. Each variant inlines the loop, so that it is compiled for that
// variant's instructions.

#include "wheel_bytes.hpp"

#include "search/variants/candidate_bits.hpp"
#include "search/variants/processor_features.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

// A wheel byte's 30 numbers hold 15 odd ones, 30 i + 2u + 1 for u from 0 to 14: the bit of wheel
// index w is at the place u = wheel_residues[w] / 2. The places of its bits, and of the odd
// numbers with a factor 3 or 5.
inline constexpr std::uint64_t odd_places_per_wheel_byte = 15;
inline constexpr std::uint64_t wheel_places_of_byte = [] {
    std::uint64_t places = 0;
    for (const std::uint32_t residue : wheel_residues) {
        places |= std::uint64_t{1} << (residue / 2);
    }
    return places;
}();
inline constexpr std::uint64_t left_out_places_of_byte =
    ~wheel_places_of_byte & ((std::uint64_t{1} << odd_places_per_wheel_byte) - 1);

// Four wheel bytes at a time become 60 candidates' bits, those with a factor 3 or 5 set.
inline constexpr unsigned wheel_chunk_bytes = 4;
inline constexpr unsigned wheel_chunk_bits = wheel_chunk_bytes * odd_places_per_wheel_byte;
// The places of a byte's bits, repeated for each byte of a chunk.
constexpr std::uint64_t places_of_chunk(std::uint64_t byte_places)
{
    std::uint64_t places = 0;
    for (unsigned byte = 0; byte < wheel_chunk_bytes; ++byte) {
        places |= byte_places << (byte * odd_places_per_wheel_byte);
    }
    return places;
}
inline constexpr std::uint64_t wheel_places_of_chunk = places_of_chunk(wheel_places_of_byte);
inline constexpr std::uint64_t left_out_places_of_chunk = places_of_chunk(left_out_places_of_byte);

// Spreads the chunk's bits from bytes with a table of a byte's 15 bits: any processor.
struct wheel_bytes_by_table {
    static constexpr auto spread_bytes = [] {
        std::array<std::uint16_t, 256> spread{};
        for (unsigned byte = 0; byte < 256; ++byte) {
            std::uint64_t bits = left_out_places_of_byte;
            for (unsigned bit = 0; bit < 8; ++bit) {
                bits |= std::uint64_t{(byte >> bit) & 1U} << (wheel_residues[bit] / 2);
            }
            spread[byte] = static_cast<std::uint16_t>(bits);
        }
        return spread;
    }();

    static std::uint64_t chunk(const std::uint8_t* bytes)
    {
        std::uint64_t bits = 0;
        for (unsigned byte = 0; byte < wheel_chunk_bytes; ++byte) {
            bits |= std::uint64_t{spread_bytes[bytes[byte]]} << (byte * odd_places_per_wheel_byte);
        }
        return bits;
    }
};

// 16 chunks, 64 bytes, make exactly 15 words, and a block whose first candidate is skipped bits
// into its byte starts as many bits into the first chunk: from a group's start the places of every
// word are fixed, and each word needs two shifts, or three for a word over three chunks.
inline constexpr std::size_t wheel_group_words = 15;
inline constexpr std::size_t wheel_group_chunks = 16;

// Where a word of a block's bits lies from bit start of a group's chunks on: the chunk it starts
// in, that chunk's bits before it, and whether it reaches into a third chunk.
struct wheel_word_place {
    std::size_t chunk;
    unsigned shift;
    bool third_chunk;
};

constexpr wheel_word_place wheel_word_place_at(std::uint64_t start)
{
    const auto shift = static_cast<unsigned>(start % wheel_chunk_bits);
    return {static_cast<std::size_t>(start / wheel_chunk_bits), shift,
            2 * wheel_chunk_bits - shift < candidates_per_word};
}

// The word from three consecutive chunks at its place (the third read only if it reaches it).
[[gnu::always_inline]] inline std::uint64_t wheel_word(const wheel_word_place& place, std::uint64_t first,
                                                       std::uint64_t second, std::uint64_t third)
{
    std::uint64_t word = first >> place.shift | second << (wheel_chunk_bits - place.shift);
    if (place.third_chunk) {
        word |= third << (2 * wheel_chunk_bits - place.shift);
    }
    return word;
}

// Word k of a group from its chunks, which start skipped bits before the block's bits.
template <unsigned skipped, std::size_t k>
[[gnu::always_inline]] inline std::uint64_t
wheel_group_word(const std::array<std::uint64_t, wheel_group_chunks + 1>& chunks)
{
    constexpr wheel_word_place place = wheel_word_place_at(skipped + candidates_per_word * k);
    return wheel_word(place, chunks[place.chunk], chunks[place.chunk + 1],
                      place.third_chunk ? chunks[place.chunk + 2] : 0);
}

// ANDs the wheel bytes into the words of bits a group at a time, from chunks that Spread makes.
template <class Spread, unsigned skipped>
[[gnu::always_inline]] inline void and_wheel_groups(std::uint64_t* bits, std::size_t words, const std::uint8_t* bytes)
{
    std::array<std::uint64_t, wheel_group_chunks + 1> chunks{};
    chunks[wheel_group_chunks] = Spread::chunk(bytes);
    std::size_t group_start = 0;
    for (; group_start + wheel_group_words <= words; group_start += wheel_group_words) {
        chunks[0] = chunks[wheel_group_chunks];
        for (std::size_t c = 1; c <= wheel_group_chunks; ++c) {
            chunks[c] = Spread::chunk(bytes + wheel_chunk_bytes * c);
        }
        bytes += wheel_chunk_bytes * wheel_group_chunks;
        [&]<std::size_t... k>(std::index_sequence<k...>) __attribute__((always_inline))
        {
            ((bits[group_start + k] &= wheel_group_word<skipped, k>(chunks)), ...);
        }
        (std::make_index_sequence<wheel_group_words>{});
    }
    // The last words, fewer than a group: chunk by chunk, a few words a block.
    for (std::size_t k = 0; group_start + k < words; ++k) {
        const wheel_word_place place = wheel_word_place_at(skipped + candidates_per_word * k);
        const std::uint8_t* const chunk_bytes = bytes + place.chunk * wheel_chunk_bytes;
        bits[group_start + k] &=
            wheel_word(place, Spread::chunk(chunk_bytes), Spread::chunk(chunk_bytes + wheel_chunk_bytes),
                       place.third_chunk ? Spread::chunk(chunk_bytes + 2 * wheel_chunk_bytes) : 0);
    }
}

// ANDs into the bits of block the wheel bytes from the one of its first candidate on: a candidate
// crossed off there is crossed off in the block. The candidates with a factor 3 or 5, which wheel
// bytes leave out, keep their bits. The lambdas are always inlined too, so that a variant's
// instructions reach Spread.
template <class Spread>
[[gnu::always_inline]] inline void and_wheel_bytes_loop(std::uint64_t* bits, candidate_range block,
                                                        const std::uint8_t* bytes)
{
    // The odd numbers of the first candidate's byte below it: first is 30 i + 2 skipped + 1.
    const auto skipped = static_cast<unsigned>(block.first % numbers_per_wheel_byte / 2);
    const std::size_t words = words_for_candidates(block.count);
    [&]<unsigned... s>(std::integer_sequence<unsigned, s...>) __attribute__((always_inline))
    {
        ((skipped == s ? and_wheel_groups<Spread, s>(bits, words, bytes) : void()), ...);
    }
    (std::make_integer_sequence<unsigned, odd_places_per_wheel_byte>{});
}

using wheel_bytes_and = void(std::uint64_t* bits, candidate_range block, const std::uint8_t* bytes);

#if PREMIERS_BMI2_VARIANTS
wheel_bytes_and and_wheel_bytes_bmi2;
#endif

inline constexpr processor_variant<wheel_bytes_and> and_wheel_bytes_variants[] = {
#if PREMIERS_BMI2_VARIANTS
    {"bmi2", instruction_set::bmi2, and_wheel_bytes_bmi2},
#endif
    {"portable", instruction_set::portable, and_wheel_bytes_loop<wheel_bytes_by_table>},
};
