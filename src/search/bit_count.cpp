/*
 * Counts set bits through a table of variants, one of which is picked for the running processor.
 */
#include "bit_count.hpp"

namespace {

std::size_t count_bits_portable(std::span<const std::uint64_t> words)
{
    return count_bits_loop(words);
}

constexpr processor_variant<bit_counter> bit_counter_variants[] = {
#if PREMIERS_X86_VARIANTS
    {"popcnt", instruction_set::popcnt, count_bits_popcnt},
#endif
    {"portable", instruction_set::portable, count_bits_portable},
};

} // namespace

std::span<const processor_variant<bit_counter>> bit_counters()
{
    return bit_counter_variants;
}

std::size_t count_bits(std::span<const std::uint64_t> words)
{
    // Static, so the choice is made once, on the first call, even with several threads calling.
    static bit_counter* const chosen = first_runnable(bit_counters());
    return chosen(words);
}
