#include "plain_crossings.hpp"

#include "cross_off.hpp"

namespace {

// Crosses off the multiples of a divisor carried from the block before, from the one at index,
// which lies below the divisor, in a block of count candidates that holds sure_crossings of them
// or one more, and returns the place of the next one counted from the start of the next block.
// Consecutive divisors mostly have as many sure crossings, so the processor foresees where that
// loop ends; the last multiple is crossed off or not without a branch: whether it lies in the
// block cannot be foreseen.
std::uint32_t counted_crossed_off(std::uint64_t* standing, std::size_t count, std::uint64_t divisor,
                                  std::uint64_t index, std::uint32_t sure_crossings)
{
    for (std::uint32_t crossed = 0; crossed < sure_crossings; ++crossed) {
        cross_off_index(standing, index);
        index += divisor;
    }
    const std::uint64_t one_more = index < count ? 1 : 0;
    standing[word_of_index(index) * one_more] &= ~(one_more << bit_of_index(index));
    index += divisor * one_more;
    return static_cast<std::uint32_t>(index - count);
}

} // namespace

void plain_crossings::start(std::uint64_t* standing, std::size_t count, std::uint32_t divisor, std::uint64_t from,
                            std::uint64_t block_start)
{
    const std::uint64_t index = index_of_candidate(block_start, first_odd_multiple(divisor, from));
    crossings_.push_back({divisor,
                          static_cast<std::uint32_t>(cross_off_multiples(standing, count, divisor, index) - count),
                          static_cast<std::uint32_t>(counted_for_ / divisor)});
}

void plain_crossings::cross_off(std::uint64_t* standing, std::size_t count)
{
    if (count != counted_for_) {
        // The first block, and a last one cut short.
        counted_for_ = count;
        for (divisor_crossing& crossing : crossings_) {
            crossing.sure_crossings = static_cast<std::uint32_t>(count / crossing.divisor);
        }
    }
    for (divisor_crossing& crossing : crossings_) {
        crossing.next_index =
            counted_crossed_off(standing, count, crossing.divisor, crossing.next_index, crossing.sure_crossings);
    }
}
