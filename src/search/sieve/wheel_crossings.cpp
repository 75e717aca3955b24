#include "wheel_crossings.hpp"

#include "cross_off.hpp"

#include <algorithm>
#include <array>
#include <bit>

namespace {

// The multipliers k of a wheel crossing, the numbers with no factor 2, 3 or 5, come back every
// 30: from each one to the next, the step in candidates is half the gap, times the divisor.
constexpr std::uint32_t wheel_numbers[] = {1, 7, 11, 13, 17, 19, 23, 29};
constexpr std::uint32_t wheel_half_gaps[] = {3, 2, 1, 2, 1, 2, 3, 1};

// From each place of the wheel, the distances of the turn's 8 multiples from the first, in
// units of the divisor: a turn can start at any place, 15 times the divisor further on it is
// at that place again.
constexpr auto turn_offsets = [] {
    std::array<std::array<std::uint32_t, 8>, 8> offsets{};
    for (std::size_t start = 0; start < 8; ++start) {
        for (std::size_t k = 1; k < 8; ++k) {
            offsets[start][k] = offsets[start][k - 1] + wheel_half_gaps[(start + k - 1) % 8];
        }
    }
    return offsets;
}();

// Where a divisor's crossing off stops: the place of its next multiple, counted from the start of
// the next block, and where that multiple's multiplier stands on the wheel.
struct wheel_position {
    std::uint32_t next_index;
    std::uint8_t wheel_place;
};

// Crosses off the multiples of four consecutive places of a divisor's wheel, a turn apart at each
// place, from at[0] < at[1] < at[2] < at[3] on, in the block of count candidates, and leaves at[k]
// at each place's first multiple past the block. A multiple a whole turn on clears the bit a turn's
// length further round its word, so each place keeps its bit's mask and rotates it, where working
// it out again costs about two instructions more a crossing; four places at a time leave the
// masks, the places and the loop room in the processor's registers.
[[gnu::always_inline]] inline void cross_off_four_places(std::uint64_t* standing, std::size_t count, std::uint64_t turn,
                                                         std::array<std::uint64_t, 4>& at)
{
    // The counts as bytes, as in cross_off_index.
    const auto turn_rotation = static_cast<std::uint8_t>(bit_of_index(turn));
    std::uint64_t at0 = at[0];
    std::uint64_t at1 = at[1];
    std::uint64_t at2 = at[2];
    std::uint64_t at3 = at[3];
    std::uint64_t mask0 = std::rotl(~std::uint64_t{1}, static_cast<std::uint8_t>(bit_of_index(at0)));
    std::uint64_t mask1 = std::rotl(~std::uint64_t{1}, static_cast<std::uint8_t>(bit_of_index(at1)));
    std::uint64_t mask2 = std::rotl(~std::uint64_t{1}, static_cast<std::uint8_t>(bit_of_index(at2)));
    std::uint64_t mask3 = std::rotl(~std::uint64_t{1}, static_cast<std::uint8_t>(bit_of_index(at3)));
    for (; at3 < count; at0 += turn, at1 += turn, at2 += turn, at3 += turn) {
        standing[word_of_index(at0)] &= mask0;
        standing[word_of_index(at1)] &= mask1;
        standing[word_of_index(at2)] &= mask2;
        standing[word_of_index(at3)] &= mask3;
        mask0 = std::rotl(mask0, turn_rotation);
        mask1 = std::rotl(mask1, turn_rotation);
        mask2 = std::rotl(mask2, turn_rotation);
        mask3 = std::rotl(mask3, turn_rotation);
    }
    // The places before the last have one multiple left in the block at most, a turn being longer
    // than the places' spread.
    at = {at0, at1, at2, at3};
    for (std::size_t k = 0; k < 3; ++k) {
        if (at[k] < count) {
            cross_off_index(standing, at[k]);
            at[k] += turn;
        }
    }
}

// Crosses off the multiples of p in the block of count candidates, from the one at index on, whose
// multiplier stands at place on the wheel, each place of the turn in its own stride, and returns
// the first multiple past the block and its place.
wheel_position wheel_crossed_off(std::uint64_t* standing, std::size_t count, std::uint64_t p, unsigned place,
                                 std::uint64_t index)
{
    const std::array<std::uint32_t, 8>& offsets = turn_offsets[place];
    const std::uint64_t turn = 15 * p;
    std::array<std::uint64_t, 4> first_half = {index, index + offsets[1] * p, index + offsets[2] * p,
                                               index + offsets[3] * p};
    std::array<std::uint64_t, 4> second_half = {index + offsets[4] * p, index + offsets[5] * p, index + offsets[6] * p,
                                                index + offsets[7] * p};
    cross_off_four_places(standing, count, turn, first_half);
    cross_off_four_places(standing, count, turn, second_half);
    std::uint64_t next = first_half[0];
    unsigned next_place = 0;
    for (unsigned k = 1; k < 8; ++k) {
        const std::uint64_t at = k < 4 ? first_half[k] : second_half[k - 4];
        next_place = at < next ? k : next_place;
        next = std::min(next, at);
    }
    return {static_cast<std::uint32_t>(next - count), static_cast<std::uint8_t>((place + next_place) % 8)};
}

} // namespace

void wheel_crossings::start(std::uint64_t* standing, std::size_t count, std::uint32_t divisor, std::uint64_t from,
                            std::uint64_t block_start)
{
    // The first multiplier, from the smallest multiple not below from on, that has no factor 2, 3
    // or 5: 29, the last of the turn, ends the search at the latest.
    const std::uint64_t multiplier = (from + divisor - 1) / divisor;
    const std::uint64_t turn = multiplier / 30 * 30;
    std::size_t place = 0;
    while (turn + wheel_numbers[place] < multiplier) {
        ++place;
    }
    const wheel_position position =
        wheel_crossed_off(standing, count, divisor, static_cast<unsigned>(place),
                          index_of_candidate(block_start, (turn + wheel_numbers[place]) * divisor));
    crossings_.push_back({divisor, position.next_index, position.wheel_place});
}

void wheel_crossings::cross_off(std::uint64_t* standing, std::size_t count)
{
    for (divisor_crossing& crossing : crossings_) {
        const wheel_position position =
            wheel_crossed_off(standing, count, crossing.divisor, crossing.wheel_place, crossing.next_index);
        crossing.next_index = position.next_index;
        crossing.wheel_place = position.wheel_place;
    }
}
