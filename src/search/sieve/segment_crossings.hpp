#pragma once

#include "byte_wheel_crossings.hpp"
#include "plain_crossings.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

// Divisors that cross off a block only a few dozen times each, and any divisor no wheel suits:
// each crosses off a segment of several consecutive blocks at once, so that a divisor is visited
// once a segment rather than once a block, and each block takes its bits from the segment. A
// segment of 8 blocks of the search stays in the processor's second-level cache: 256 KB of bits
// for the divisors that cross off every odd multiple, 140 KB of wheel bytes for those that
// step over the multiples of 3 and 5. The small divisors of the wheel bytes cross off the
// segment's bytes a block at a time, as each block comes, in its first-level cache.
class segment_crossings {
public:
    // The blocks a segment holds.
    static constexpr std::size_t segment_blocks = 8;

    // Puts divisor (odd) to use from its first odd multiple not below from (odd) on, in wheel
    // bytes when by_wheel is set (3 and 5 in use, the byte wheel suiting the divisor): crosses its
    // multiples off the rest of the segment. block_first is the first candidate of the current
    // block, or of the first block before there is one, and from is not below it. The multiples in
    // a block that took its bits already are the caller's to cross off.
    void start(std::uint32_t divisor, std::uint64_t from, bool by_wheel, std::uint64_t block_first);

    // Takes into standing the segment's bits for the block of count candidates from first (odd),
    // which starts where the block before ended, once block_wheel's divisors have crossed off the
    // block's wheel bytes: a candidate crossed off in the segment is crossed off in the block. A
    // block that reaches past the segment starts the next one, of segment_blocks times its size
    // (the first one of its size alone), crossed off by every divisor at once.
    void cross_block(std::uint64_t* standing, std::uint64_t first, std::size_t count,
                     byte_wheel_crossings& block_wheel);

    // Stops every divisor that gives_up holds true for.
    void stop_if(const auto& gives_up)
    {
        plain_.stop_if(gives_up);
        wheel_.stop_if(gives_up);
    }

    void stop_all()
    {
        plain_.stop_all();
        wheel_.stop_all();
    }

private:
    std::uint64_t end() const { return first_ + 2 * std::uint64_t{count_}; }
    std::uint64_t first_byte() const;
    std::size_t byte_length() const;
    void place_at(std::uint64_t first);
    void make_room();
    void start_next_segment(std::size_t block_count);
    void take_wheel_bytes_into(std::uint64_t* standing, std::size_t to_index, std::uint64_t at, std::size_t count);

    plain_crossings plain_;
    byte_wheel_crossings wheel_;
    // The segment's bits, as a block's; those a block took stand again, ready for the next
    // segment. The divisors' places are counted from the segment's end, where the next one starts.
    std::vector<std::uint64_t> bits_;
    // Whether a divisor crossed off bits of this segment: until one does, every bit stands.
    bool bits_crossed_ = false;
    // The segment's wheel bytes, from the byte holding its first candidate on, then the bytes the
    // turns that start in it reach into, which the next segment starts with.
    std::vector<std::uint8_t> bytes_;
    bool placed_ = false;     // whether first_ is set: from the first block on
    std::uint64_t first_ = 0; // odd; the segment holds first_ + 2 * i
    std::size_t count_ = 0;
    std::size_t taken_ = 0; // the segment's first candidates, taken by blocks
};
