// Bit counting for x86-64 processors with the popcnt instruction.

#include "bit_count_loops.hpp"

#if PREMIERS_POPCNT_VARIANTS
__attribute__((target(PREMIERS_POPCNT_TARGET))) std::size_t count_bits_popcnt(std::span<const std::uint64_t> words)
{
    return count_bits_loop(words);
}
#endif
