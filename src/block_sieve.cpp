#include "block_sieve.hpp"

#include <algorithm>

namespace {

// The first odd multiple of divisor (odd) that is not below from.
std::uint64_t first_odd_multiple(std::uint32_t divisor, std::uint64_t from)
{
    const std::uint64_t multiple = (from + divisor - 1) / divisor * divisor;
    return multiple % 2 == 0 ? multiple + divisor : multiple;
}

// Crosses off the multiples of crossing's divisor that fall in the current block and moves
// next_multiple past the block.
void cross_off(block_sieve& sieve, divisor_crossing& crossing)
{
    const std::uint64_t block_end = sieve.first_candidate + 2 * sieve.candidate_count;
    if (crossing.next_multiple >= block_end) {
        return;
    }
    std::uint8_t* const standing = sieve.standing.data();
    const std::size_t count = sieve.candidate_count;
    const std::size_t step = crossing.divisor;
    std::size_t index = static_cast<std::size_t>((crossing.next_multiple - sieve.first_candidate) / 2);
    for (; index < count; index += step) {
        standing[index] = 0;
    }
    crossing.next_multiple = sieve.first_candidate + 2 * std::uint64_t{index};
}

} // namespace

void sieve_block(block_sieve& sieve, std::uint64_t first, std::size_t count)
{
    sieve.first_candidate = first;
    sieve.candidate_count = count;
    sieve.standing.assign(count, 1);
    for (divisor_crossing& crossing : sieve.crossings) {
        cross_off(sieve, crossing);
    }
}

void add_divisor(block_sieve& sieve, std::uint32_t divisor, std::uint64_t from)
{
    if (divisor % 2 == 0) {
        return;
    }
    divisor_crossing crossing{divisor, first_odd_multiple(divisor, std::max(from, sieve.first_candidate))};
    cross_off(sieve, crossing);
    sieve.crossings.push_back(crossing);
}
