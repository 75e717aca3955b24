/*
 * Compiles the shared loop with popcnt allowed, for processors that have it.
 */
#include "bit_count.hpp"

__attribute__((target("popcnt"))) std::size_t count_bits_popcnt(std::span<const std::uint64_t> words)
{
    return count_bits_loop(words);
}
