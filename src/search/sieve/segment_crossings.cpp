#include "segment_crossings.hpp"

#include "cross_off.hpp"
#include "wheel_bytes.hpp"

#include "platform/memory_pages.hpp"
#include "search/variants/candidate_bits.hpp"

#include <algorithm>

namespace {

constexpr std::uint8_t all_standing = 0xFF;

// The wheel byte that holds the last of count candidates (count at least 1) from first (odd).
std::uint64_t last_candidate_byte(std::uint64_t first, std::size_t count)
{
    return (first + 2 * std::uint64_t{count} - 2) / numbers_per_wheel_byte;
}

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

std::uint64_t segment_crossings::first_byte() const
{
    return first_ / numbers_per_wheel_byte;
}

std::size_t segment_crossings::byte_length() const
{
    return count_ == 0 ? 0 : static_cast<std::size_t>(last_candidate_byte(first_, count_) - first_byte() + 1);
}

void segment_crossings::place_at(std::uint64_t first)
{
    if (!placed_) {
        placed_ = true;
        first_ = first;
    }
}

// Makes the wheel bytes long enough for the turns of any divisor that start in the segment, and
// for the reads of the taking past its last byte.
void segment_crossings::make_room()
{
    const std::size_t bytes = byte_length() + byte_wheel_crossings::largest_suited + wheel_bytes_read_past;
    if (bytes_.size() < bytes) {
        // New space: every byte of it is written now.
        bytes_.reserve(bytes);
        map_pages_ahead(bytes_.data(), bytes);
        bytes_.resize(bytes, all_standing);
    }
}

void segment_crossings::start(std::uint32_t divisor, std::uint64_t from, bool by_wheel, std::uint64_t block_first)
{
    place_at(block_first);
    // The bits blocks took stand again for the next segment: they are never crossed off here.
    const std::uint64_t untaken = std::max(from, first_ + 2 * std::uint64_t{taken_});
    if (!by_wheel) {
        plain_.start(bits_.data(), count_, divisor, untaken, first_);
        bits_crossed_ = true;
        return;
    }
    // The segment's bytes have their room from its start on.
    std::size_t offset = 0;
    std::size_t length = 0;
    if (untaken < end()) {
        offset = static_cast<std::size_t>(untaken / numbers_per_wheel_byte - first_byte());
        length = byte_length() - offset;
    }
    wheel_.start(divisor, untaken, {bytes_.data() + offset, first_byte() + offset, length});
}

void segment_crossings::start_next_segment(std::size_t block_count)
{
    // The first segment holds one block: the divisors of a search's start (3 among them, until the
    // patterns take over) would cross off the rest in vain.
    const std::size_t blocks = count_ == 0 ? 1 : segment_blocks;
    const bool follows_one = count_ != 0;
    const std::uint64_t last_first_byte = first_byte();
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
    bits_crossed_ = !plain_.empty();
    plain_.cross_off(bits_.data(), count_);
    // The wheel bytes from this segment's first on hold the crossings of the turns that started in
    // the last one: they move to the front, and the rest stands again.
    if (follows_one) {
        const auto passed = static_cast<std::ptrdiff_t>(first_byte() - last_first_byte);
        std::copy(bytes_.begin() + passed, bytes_.end(), bytes_.begin());
        std::fill(bytes_.end() - passed, bytes_.end(), all_standing);
    }
    make_room();
    wheel_.cross_off({bytes_.data(), first_byte(), byte_length()});
}

// Clears in standing, from its candidate to_index on, the count candidates from at that are
// crossed off in the segment's wheel bytes.
void segment_crossings::take_wheel_bytes_into(std::uint64_t* standing, std::size_t to_index, std::uint64_t at,
                                              std::size_t count)
{
    const std::uint8_t* const bytes = bytes_.data() + (at / numbers_per_wheel_byte - first_byte());
    if (bit_of_index(to_index) == 0) {
        // Every block of the search. The bits past count in its last word, if any, take what the
        // bytes after hold, crossings of multiples or bits standing, and are taken again later.
        take_wheel_bytes(standing + word_of_index(to_index), count, at, bytes);
        return;
    }
    // A block that does not start at a word, which the tests try: by way of bits of its own.
    std::vector<std::uint64_t> taken(words_for_candidates(count), ~std::uint64_t{0});
    take_wheel_bytes(taken.data(), count, at, bytes);
    for (std::size_t i = 0; i < count; ++i) {
        if ((taken[static_cast<std::size_t>(word_of_index(i))] >> bit_of_index(i) & 1) == 0) {
            cross_off_index(standing, to_index + i);
        }
    }
}

void segment_crossings::cross_block(std::uint64_t* standing, std::uint64_t first, std::size_t count,
                                    byte_wheel_crossings& block_wheel)
{
    place_at(first);
    for (std::size_t taken = 0; taken < count;) {
        const std::uint64_t at = first + 2 * std::uint64_t{taken};
        if (at == end()) {
            start_next_segment(count);
        }
        const auto index = static_cast<std::size_t>(index_of_candidate(first_, at));
        const std::size_t taking = std::min(count - taken, count_ - index);
        if (bits_crossed_) {
            take_bits(standing, taken, bits_.data(), index, taking);
        }
        if (!block_wheel.empty() || !wheel_.empty()) {
            const std::uint64_t at_byte = at / numbers_per_wheel_byte;
            block_wheel.cross_off({bytes_.data() + (at_byte - first_byte()), at_byte,
                                   static_cast<std::size_t>(last_candidate_byte(at, taking) - at_byte + 1)});
            take_wheel_bytes_into(standing, taken, at, taking);
        }
        taken += taking;
        taken_ = index + taking;
    }
}
