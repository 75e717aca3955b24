/*
 * Passes a block and its wheel bytes, unchanged, to the variant call_best_variant picks.
 */
#include "wheel_bytes.hpp"

#include "wheel_bytes_loops.hpp"

void take_wheel_bytes(std::uint64_t* standing, std::size_t count, std::uint64_t first, const std::uint8_t* bytes)
{
    call_best_variant<take_wheel_bytes_variants>(standing, count, first, bytes);
}
