#pragma once

// The taking of wheel bytes into a block's bits, which each variant of take_wheel_bytes inlines,
// so that it is compiled for that variant's instructions.

#include "wheel_bytes.hpp"

#include "search/variants/candidate_bits.hpp"
#include "search/variants/processor_features.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

// A wheel byte's 30 numbers hold 15 odd ones, 30 i + 2u + 1 for u from 0 to 14: the place u of
// each of its bits, and the places of those with a factor 3 or 5.
inline constexpr auto odd_place_of_wheel_bit = [] {
    std::array<unsigned, 8> places{};
    for (std::size_t bit = 0; bit < 8; ++bit) {
        places[bit] = wheel_residues[bit] / 2;
    }
    return places;
}();
inline constexpr std::uint64_t odd_places_per_wheel_byte = 15;
inline constexpr std::uint64_t wheel_places_of_byte = [] {
    std::uint64_t places = 0;
    for (const unsigned place : odd_place_of_wheel_bit) {
        places |= std::uint64_t{1} << place;
    }
    return places;
}();

// Four wheel bytes at a time become 60 candidates' bits, those with a factor 3 or 5 set.
inline constexpr unsigned wheel_chunk_bytes = 4;
inline constexpr unsigned wheel_chunk_bits = wheel_chunk_bytes * odd_places_per_wheel_byte;
inline constexpr std::uint64_t wheel_places_of_chunk = [] {
    std::uint64_t places = 0;
    for (unsigned byte = 0; byte < wheel_chunk_bytes; ++byte) {
        places |= wheel_places_of_byte << (byte * odd_places_per_wheel_byte);
    }
    return places;
}();
inline constexpr std::uint64_t left_out_places_of_chunk = ~wheel_places_of_chunk & ((std::uint64_t{1} << 60) - 1);

// Spreads the chunk's bits from bytes with a table of a byte's 15 bits: any processor.
struct wheel_bytes_by_table {
    static constexpr auto spread_bytes = [] {
        std::array<std::uint16_t, 256> spread{};
        for (unsigned byte = 0; byte < 256; ++byte) {
            std::uint64_t bits = ~wheel_places_of_byte & ((std::uint64_t{1} << odd_places_per_wheel_byte) - 1);
            for (unsigned bit = 0; bit < 8; ++bit) {
                bits |= std::uint64_t{(byte >> bit) & 1U} << odd_place_of_wheel_bit[bit];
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

// Takes the wheel bytes into standing a word at a time, from chunks of 60 bits that Spread makes.
template <class Spread>
[[gnu::always_inline]] inline void take_wheel_bytes_loop(std::uint64_t* standing, std::size_t count,
                                                         std::uint64_t first, const std::uint8_t* bytes)
{
    // The odd numbers of first's byte below it: first is 30 i + 2 skipped + 1.
    const auto skipped = static_cast<unsigned>(first % numbers_per_wheel_byte / 2);
    std::uint64_t held = Spread::chunk(bytes) >> skipped;
    unsigned held_bits = wheel_chunk_bits - skipped;
    const std::uint8_t* next = bytes + wheel_chunk_bytes;
    const std::size_t words = words_for_candidates(count);
    for (std::size_t word = 0; word < words; ++word) {
        std::uint64_t chunk = Spread::chunk(next);
        next += wheel_chunk_bytes;
        std::uint64_t bits = held | chunk << held_bits;
        if (held_bits + wheel_chunk_bits < candidates_per_word) {
            // Once in 16 words, the word takes a whole chunk and part of the next.
            held_bits += wheel_chunk_bits;
            chunk = Spread::chunk(next);
            next += wheel_chunk_bytes;
            bits |= chunk << held_bits;
        }
        const unsigned used_bits = candidates_per_word - held_bits;
        held = chunk >> used_bits;
        held_bits = wheel_chunk_bits - used_bits;
        standing[word] &= bits;
    }
}

using wheel_bytes_taker = void(std::uint64_t* standing, std::size_t count, std::uint64_t first,
                               const std::uint8_t* bytes);

#if PREMIERS_BMI2_VARIANTS
wheel_bytes_taker take_wheel_bytes_bmi2;
#endif

inline constexpr processor_variant<wheel_bytes_taker> take_wheel_bytes_variants[] = {
#if PREMIERS_BMI2_VARIANTS
    {"bmi2", instruction_set::bmi2, take_wheel_bytes_bmi2},
#endif
    {"portable", instruction_set::portable, take_wheel_bytes_loop<wheel_bytes_by_table>},
};
