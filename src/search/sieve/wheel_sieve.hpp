#pragma once

// The wheel (mod 30) sieve, as primesieve's EratSmall and EratMedium: once 3 and 5 are in use, the
// sieving primes from 7 to 65,535 with no factor 2, 3 or 5 cross off their multiples in wheel
// bytes (wheel_bytes.hpp). The multiples p * m whose multiplier m has no factor 2, 3 or 5 come in
// wheel cycles of 8, one for each residue of m. A cycle moves exactly p bytes on, and each of its
// multiples falls on a fixed bit at a fixed distance from the cycle's first byte. So a crossing off
// is one AND of a byte with a constant mask, about 1.5 instructions, where a bit for each odd
// candidate needs about 5.5. The multiples with a factor 3 or 5 in m are those of 3 and 5.
//
// The bytes of a segment of 8 blocks (140 KB) stay in the second-level cache. The small sieving
// primes cross off each block 70 times or more: they do it block by block, in the first-level
// cache. The larger ones cross off a segment at a time, one visit for 8 blocks. Then each block's
// bits are ANDed with its bytes.

#include "wheel_bytes.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// A sieving prime of the wheel sieve, at the next multiple it crosses off.
struct wheel_prime {
    std::uint32_t prime;
    // The wheel index of that multiple's multiplier: 0, but in a prime's first cycle.
    std::uint8_t wheel_index;
    // The first byte of that multiple's cycle: prime times the multiple of 30 below its multiplier.
    std::uint64_t cycle_byte;
};

// Sieving primes by their residue modulo 30, which fixes where in a cycle each multiple falls:
// one loop for each of the 8 residues.
class wheel_primes {
public:
    // Adds prime (suited) from its first multiple not below from (odd) whose multiplier has no
    // factor 2, 3 or 5, and crosses off its cycles that start in span, if any.
    void add(std::uint32_t prime, std::uint64_t from, const wheel_byte_span& span = {});

    // Crosses off every prime's cycles that start in span. Their last multiples fall up to prime
    // bytes past it. The bytes before span hold no cycle left to cross off.
    void cross_off(const wheel_byte_span& span);

    bool empty() const
    {
        return std::all_of(by_residue_.begin(), by_residue_.end(), [](const auto& primes) { return primes.empty(); });
    }

    // Stops every prime that stops holds true for.
    void stop_if(const auto& stops)
    {
        for (std::vector<wheel_prime>& primes : by_residue_) {
            std::erase_if(primes, [&](const wheel_prime& p) { return stops(p.prime); });
        }
    }

    void stop_all() { by_residue_ = {}; }

private:
    std::array<std::vector<wheel_prime>, 8> by_residue_;
};

class wheel_sieve {
public:
    // The largest sieving prime: a cycle reaches at most that many bytes past its first byte. A
    // 32-bit search needs no larger one.
    static constexpr std::uint32_t largest_prime = 65535;
    static constexpr std::size_t segment_blocks = 8;

    // Whether the wheel sieve suits prime, once 3 and 5 are in use: from 7 to largest_prime, with
    // no factor 2, 3 or 5.
    static bool suits(std::uint32_t prime)
    {
        return prime >= 7 && prime <= largest_prime && prime % 2 != 0 && prime % 3 != 0 && prime % 5 != 0;
    }

    // Adds prime (suited), which crosses off its multiples from from (odd) on: from is not in a
    // block sieved already.
    void add_sieving_prime(std::uint32_t prime, std::uint64_t from);

    // Crosses off the multiples of every sieving prime in block, which follows the last block
    // sieved, and ANDs them into its bits.
    void sieve_block(candidate_range block, std::uint64_t* bits);

    // Stops every sieving prime that stops holds true for.
    void stop_if(const auto& stops)
    {
        small_.stop_if(stops);
        large_.stop_if(stops);
    }

    void stop_all()
    {
        small_.stop_all();
        large_.stop_all();
    }

private:
    wheel_byte_span bytes_of(candidate_range range);
    void start_segment(candidate_range block);

    wheel_primes small_; // block by block
    wheel_primes large_; // segment by segment
    candidate_range segment_;
    // The segment's wheel bytes from the one of its first candidate on, then the bytes that the
    // cycles starting in it reach: the next segment starts with them.
    std::vector<std::uint8_t> bytes_;
};
