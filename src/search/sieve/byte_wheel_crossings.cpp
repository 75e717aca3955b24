#include "byte_wheel_crossings.hpp"

#include "wheel_bytes.hpp"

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
// block's length bytes; the last turns' multiples past them fall in the room after them. Returns
// the byte where the next turn starts.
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

} // namespace

void byte_wheel_crossings::start(std::uint32_t divisor, std::uint64_t from)
{
    // The first multiplier from the smallest multiple not below from on that has no factor 2, 3
    // or 5: 29, the last of the turn, ends the search at the latest.
    const std::uint64_t multiplier = (from + divisor - 1) / divisor;
    const std::uint64_t turn = multiplier / numbers_per_wheel_byte;
    std::uint8_t place = 0;
    while (turn * numbers_per_wheel_byte + wheel_residues[place] < multiplier) {
        ++place;
    }
    by_residue_[wheel_bit_of_residue(divisor % numbers_per_wheel_byte)].push_back({divisor, place, turn * divisor});
    largest_divisor_ = std::max(largest_divisor_, divisor);
}

void byte_wheel_crossings::cross_off(std::uint64_t* standing, std::uint64_t first, std::size_t count)
{
    const bool none = std::all_of(by_residue_.begin(), by_residue_.end(),
                                  [](const std::vector<divisor_crossing>& crossings) { return crossings.empty(); });
    if (none || count == 0) {
        return;
    }
    const std::uint64_t first_byte = first / numbers_per_wheel_byte;
    const std::uint64_t next_first_byte = (first + 2 * std::uint64_t{count}) / numbers_per_wheel_byte;
    // The bytes holding candidates, then the room the last turns reach into, and the bytes the
    // taking reads past the last candidate.
    const auto length =
        static_cast<std::size_t>((first + 2 * std::uint64_t{count} - 2) / numbers_per_wheel_byte - first_byte + 1);
    const std::size_t room = std::max<std::size_t>(largest_divisor_, wheel_bytes_read_past);
    if (first_byte != next_byte_) {
        // The first block, or one after blocks with nothing to cross off: no room kept.
        std::fill(bytes_.begin(), bytes_.end(), std::uint8_t{0xFF});
    }
    if (bytes_.size() < length + room) {
        bytes_.resize(length + room, std::uint8_t{0xFF});
    }
    [&]<std::size_t... residue_place>(std::index_sequence<residue_place...>)
    {
        (([&] {
             for (divisor_crossing& crossing : by_residue_[residue_place]) {
                 const std::int64_t next_turn = cross_off_turns<residue_place>(
                     bytes_.data(), static_cast<std::int64_t>(length), crossing.divisor,
                     static_cast<std::int64_t>(crossing.turn_byte - first_byte), crossing.wheel_place);
                 if (next_turn != static_cast<std::int64_t>(crossing.turn_byte - first_byte)) {
                     crossing.wheel_place = 0;
                 }
                 crossing.turn_byte = first_byte + static_cast<std::uint64_t>(next_turn);
             }
         }()),
         ...);
    }
    (std::make_index_sequence<8>{});
    take_wheel_bytes(standing, count, first, bytes_.data());
    // The next block starts from the byte after this one's last, or in it: the bytes from there on
    // hold the last turns' crossings already.
    const auto passed = static_cast<std::ptrdiff_t>(next_first_byte - first_byte);
    if (passed != 0) {
        const auto room_end = bytes_.begin() + static_cast<std::ptrdiff_t>(length + room);
        std::copy(bytes_.begin() + passed, room_end, bytes_.begin());
        std::fill(room_end - passed, bytes_.end(), std::uint8_t{0xFF});
    }
    next_byte_ = next_first_byte;
}
