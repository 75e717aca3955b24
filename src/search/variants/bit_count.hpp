#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// The number of bits set in words, with the processor's own instruction for it where it has one:
// the finder counts every block's primes.
std::size_t count_bits(std::span<const std::uint64_t> words);
