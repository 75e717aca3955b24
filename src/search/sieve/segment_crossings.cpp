#include "segment_crossings.hpp"

#include "platform/memory_pages.hpp"
#include "search/variants/candidate_bits.hpp"

#include <algorithm>

namespace {

// Clears in to the bits of from that are clear, count bits from the index in each, and sets those
// of from again: a segment whose every bit was taken is ready for the next one.
void take_bits(std::uint64_t* to, std::size_t to_index, std::uint64_t* from, std::size_t from_index, std::size_t count)
{
    if (bit_of_index(to_index) == 0 && bit_of_index(from_index) == 0) {
        // Every block of the search: whole words, the last one in part.
        std::uint64_t* const to_words = to + word_of_index(to_index);
        std::uint64_t* const from_words = from + word_of_index(from_index);
        const std::size_t whole_words = count / candidates_per_word;
        for (std::size_t word = 0; word < whole_words; ++word) {
            to_words[word] &= from_words[word];
            from_words[word] = ~std::uint64_t{0};
        }
        if (bit_of_index(count) != 0) {
            const std::uint64_t taken = (std::uint64_t{1} << bit_of_index(count)) - 1;
            to_words[whole_words] &= from_words[whole_words] | ~taken;
            from_words[whole_words] |= taken;
        }
        return;
    }
    // Blocks of any size, which the tests try.
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t at = from_index + i;
        const std::uint64_t bit = std::uint64_t{1} << bit_of_index(at);
        if ((from[word_of_index(at)] & bit) == 0) {
            to[word_of_index(to_index + i)] &= ~(std::uint64_t{1} << bit_of_index(to_index + i));
            from[word_of_index(at)] |= bit;
        }
    }
}

} // namespace

void segment_crossings::place_at(std::uint64_t first)
{
    if (!placed_) {
        placed_ = true;
        first_ = first;
    }
}

void segment_crossings::start(std::uint32_t divisor, std::uint64_t from, bool by_wheel, std::uint64_t block_first)
{
    place_at(block_first);
    // The bits blocks took stand again for the next segment: they are never crossed off here.
    const std::uint64_t untaken = std::max(from, first_ + 2 * std::uint64_t{taken_});
    if (by_wheel) {
        wheel_.start(bits_.data(), count_, divisor, untaken, first_);
    } else {
        plain_.start(bits_.data(), count_, divisor, untaken, first_);
    }
}

void segment_crossings::start_next_segment(std::size_t block_count)
{
    // The first segment holds one block: the divisors of a search's start (3 among them, until the
    // patterns take over) would cross off the rest in vain.
    const std::size_t blocks = count_ == 0 ? 1 : segment_blocks;
    first_ = end();
    count_ = blocks * block_count;
    taken_ = 0;
    const std::size_t words = words_for_candidates(count_);
    if (bits_.size() < words) {
        // The bits of a segment stand until crossed off: every bit taken by a block stands again,
        // so only new space needs setting.
        bits_.reserve(words);
        map_pages_ahead(bits_.data(), words * sizeof(std::uint64_t));
        bits_.assign(words, ~std::uint64_t{0});
    }
    plain_.cross_off(bits_.data(), count_);
    wheel_.cross_off(bits_.data(), count_);
}

void segment_crossings::cross_block(std::uint64_t* standing, std::uint64_t first, std::size_t count)
{
    place_at(first);
    for (std::size_t taken = 0; taken < count;) {
        const std::uint64_t at = first + 2 * std::uint64_t{taken};
        if (at == end()) {
            start_next_segment(count);
        }
        const auto index = static_cast<std::size_t>(index_of_candidate(first_, at));
        const std::size_t taking = std::min(count - taken, count_ - index);
        take_bits(standing, taken, bits_.data(), index, taking);
        taken += taking;
        taken_ = index + taking;
    }
}
