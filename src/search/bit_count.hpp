#pragma once

#include "processor_features.hpp"

#include <cstddef>
#include <cstdint>
#include <span>

// The number of bits set in words, with the processor's own instruction for it where it has one:
// the finder counts every block's primes.
std::size_t count_bits(std::span<const std::uint64_t> words);

using bit_counter = std::size_t(std::span<const std::uint64_t> words);

// The variants of count_bits, best first, the portable one last.
std::span<const processor_variant<bit_counter>> bit_counters();

// The loop of every variant, inlined into each so that it is compiled for that variant's processor.
[[gnu::always_inline]] inline std::size_t count_bits_loop(std::span<const std::uint64_t> words)
{
    std::size_t bits = 0;
    for (const std::uint64_t word : words) {
        bits += static_cast<std::size_t>(__builtin_popcountll(word));
    }
    return bits;
}

#if PREMIERS_X86_VARIANTS
std::size_t count_bits_popcnt(std::span<const std::uint64_t> words);
#endif
