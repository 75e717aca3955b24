/*
 * Counts set bits through the best variant for the processor.
 */
#include "bit_count.hpp"

#include "bit_count_loops.hpp"

std::size_t count_bits(std::span<const std::uint64_t> words)
{
    return call_best_variant<count_bits_variants>(words);
}
