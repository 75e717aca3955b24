#include "byte_wheel_crossings.hpp"

#include <type_traits>
#include <utility>

namespace {

// Where the multiples of a divisor 30 q + r fall in a turn, the multipliers 30 k + w for the 8
// residues w: divisor * (30 k + w) lies in byte divisor * k + q * w + r * w / 30, on the bit of
// residue r * w % 30. For each residue r, the extra bytes r * w / 30 and the masks that clear
// those bits, place by place.
struct turn_layout {
    std::array<std::uint32_t, 8> extra_bytes;
    std::array<std::uint8_t, 8> masks;
};

constexpr auto turn_layouts = [] {
    std::array<turn_layout, 8> layouts{};
    for (std::size_t r = 0; r < 8; ++r) {
        for (std::size_t w = 0; w < 8; ++w) {
            const std::uint32_t product = wheel_residues[r] * wheel_residues[w];
            layouts[r].extra_bytes[w] = product / numbers_per_wheel_byte;
            layouts[r].masks[w] =
                static_cast<std::uint8_t>(~(1U << wheel_bit_of_residue(product % numbers_per_wheel_byte)));
        }
    }
    return layouts;
}();

// Crosses off the multiples of divisor, whose residue modulo 30 is the residue_place-th, by whole
// turns from the one at turn_byte, from its multiple at place on, as long as a turn starts in the
// first length bytes; a turn's later multiples fall up to divisor bytes past them. Returns the byte
// where the next turn starts.
template <std::size_t residue_place>
std::int64_t cross_off_turns(std::uint8_t* bytes, std::int64_t length, std::uint32_t divisor, std::int64_t turn_byte,
                             unsigned place)
{
    constexpr turn_layout layout = turn_layouts[residue_place];
    const std::int64_t quotient = divisor / numbers_per_wheel_byte;
    std::array<std::int64_t, 8> offsets{};
    for (std::size_t w = 0; w < 8; ++w) {
        offsets[w] = quotient * wheel_residues[w] + layout.extra_bytes[w];
    }
    if (place != 0 && turn_byte < length) {
        // The first turn of a divisor put to use, from its first multiple on.
        for (; place < 8; ++place) {
            bytes[turn_byte + offsets[place]] &= layout.masks[place];
        }
        turn_byte += divisor;
    }
    for (; turn_byte < length; turn_byte += divisor) {
        std::uint8_t* const turn = bytes + turn_byte;
        [&]<std::size_t... w>(std::index_sequence<w...>)
        {
            ((turn[offsets[w]] &= layout.masks[w]), ...);
        }
        (std::make_index_sequence<8>{});
    }
    return turn_byte;
}

// Crosses off the divisor's turns that start in span, and moves it on to its first turn past it.
template <std::size_t residue_place>
void cross_off_crossing(const wheel_byte_span& span, std::uint32_t divisor, std::uint64_t& turn_byte,
                        std::uint8_t& wheel_place)
{
    const auto from_first = static_cast<std::int64_t>(turn_byte - span.first_byte);
    const std::int64_t next = cross_off_turns<residue_place>(span.bytes, static_cast<std::int64_t>(span.length),
                                                             divisor, from_first, wheel_place);
    if (next != from_first) {
        wheel_place = 0;
    }
    turn_byte = span.first_byte + static_cast<std::uint64_t>(next);
}

// Calls cross(std::integral_constant<std::size_t, r>) for the residue place r of divisors' lists.
template <class Cross>
[[gnu::always_inline]] inline void for_residue_place(std::size_t place, const Cross& cross)
{
    [&]<std::size_t... r>(std::index_sequence<r...>)
    {
        ((place == r ? cross(std::integral_constant<std::size_t, r>{}) : void()), ...);
    }
    (std::make_index_sequence<8>{});
}

} // namespace

void byte_wheel_crossings::start(std::uint32_t divisor, std::uint64_t from, wheel_byte_span span)
{
    // The first multiplier from the smallest multiple not below from on that has no factor 2, 3
    // or 5: 29, the last of the turn, ends the search at the latest.
    const std::uint64_t multiplier = (from + divisor - 1) / divisor;
    const std::uint64_t turn = multiplier / numbers_per_wheel_byte;
    std::uint8_t place = 0;
    while (turn * numbers_per_wheel_byte + wheel_residues[place] < multiplier) {
        ++place;
    }
    const std::size_t residue_place =
        wheel_bit_of_residue(static_cast<std::uint32_t>(divisor % numbers_per_wheel_byte));
    std::vector<divisor_crossing>& crossings = by_residue_[residue_place];
    crossings.push_back({divisor, place, turn * divisor});
    if (span.length != 0) {
        for_residue_place(residue_place, [&]<std::size_t r>(std::integral_constant<std::size_t, r>) {
            cross_off_crossing<r>(span, divisor, crossings.back().turn_byte, crossings.back().wheel_place);
        });
    }
}

void byte_wheel_crossings::cross_off(wheel_byte_span span)
{
    [&]<std::size_t... r>(std::index_sequence<r...>)
    {
        (
            [&] {
                for (divisor_crossing& crossing : by_residue_[r]) {
                    cross_off_crossing<r>(span, crossing.divisor, crossing.turn_byte, crossing.wheel_place);
                }
            }(),
            ...);
    }
    (std::make_index_sequence<8>{});
}
