#include "wheel_crossings.hpp"

#include "cross_off.hpp"

#include <array>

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

// Crosses off the multiples of p in the block of count candidates, from the one at index on, whose
// multiplier stands at place on the wheel. Whole turns start at the divisor's own place: a divisor
// then ends its block with one loop whose length the processor cannot foresee, not two.
wheel_position wheel_crossed_off(std::uint64_t* standing, std::size_t count, std::uint64_t p, unsigned place,
                                 std::uint64_t index)
{
    const std::array<std::uint32_t, 8>& offsets = turn_offsets[place];
    const std::uint64_t o1 = offsets[1] * p;
    const std::uint64_t o2 = offsets[2] * p;
    const std::uint64_t o3 = offsets[3] * p;
    const std::uint64_t o4 = offsets[4] * p;
    const std::uint64_t o5 = offsets[5] * p;
    const std::uint64_t o6 = offsets[6] * p;
    const std::uint64_t o7 = offsets[7] * p;
    for (; index + o7 < count; index += 15 * p) {
        cross_off_index(standing, index);
        cross_off_index(standing, index + o1);
        cross_off_index(standing, index + o2);
        cross_off_index(standing, index + o3);
        cross_off_index(standing, index + o4);
        cross_off_index(standing, index + o5);
        cross_off_index(standing, index + o6);
        cross_off_index(standing, index + o7);
    }
    for (; index < count; place = (place + 1) % 8) {
        cross_off_index(standing, index);
        index += wheel_half_gaps[place] * p;
    }
    return {static_cast<std::uint32_t>(index - count), static_cast<std::uint8_t>(place)};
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
