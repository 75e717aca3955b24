#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// Divisors with no factor 2, 3 or 5, once 3 and 5 are in use, crossing off their multiples in
// wheel bytes (wheel_bytes.hpp). Each turn of 8 multiples of a divisor falls on the same bits of
// bytes at the same distances, so a crossing off is one instruction; turns are crossed off whole,
// and those that start in the bytes crossed off reach into the ones after them.
class byte_wheel_crossings {
public:
    // The largest divisor this way suits: its turns reach at most that many bytes past the
    // bytes crossed off. A 32-bit search divides by nothing larger.
    static constexpr std::uint32_t largest_suited = 65535;

    // Whether divisor is one this way suits, once 3 and 5 are in use: from 7 to largest_suited,
    // with no factor 2, 3 or 5.
    static bool suits(std::uint32_t divisor)
    {
        return divisor >= 7 && divisor <= largest_suited && divisor % 2 != 0 && divisor % 3 != 0 && divisor % 5 != 0;
    }

    // Puts divisor (suited) to use from its first multiple not below from whose multiplier has no
    // factor 2, 3 or 5, and crosses off its turns that start in the length bytes at bytes, the
    // wheel bytes from first_byte on, which hold from; none when length is 0. The wheel bytes from
    // from on have not been crossed off yet, but for those.
    void start(std::uint32_t divisor, std::uint64_t from, std::uint8_t* bytes, std::uint64_t first_byte,
               std::size_t length);

    // Crosses off in bytes, the wheel bytes from first_byte on, every divisor's turns that start in
    // their first length bytes, up to largest_suited bytes past them. The bytes before first_byte hold
    // no turn left to cross off.
    void cross_off(std::uint8_t* bytes, std::uint64_t first_byte, std::size_t length);

    bool empty() const
    {
        return std::all_of(by_residue_.begin(), by_residue_.end(),
                           [](const std::vector<divisor_crossing>& crossings) { return crossings.empty(); });
    }

    // Stops every divisor that gives_up holds true for.
    void stop_if(const auto& gives_up)
    {
        for (std::vector<divisor_crossing>& crossings : by_residue_) {
            std::erase_if(crossings, [&](const divisor_crossing& crossing) { return gives_up(crossing.divisor); });
        }
    }

    void stop_all() { by_residue_ = {}; }

private:
    struct divisor_crossing {
        std::uint32_t divisor;
        // Where its next multiple's multiplier stands among the residues: 0 but in the first turn
        // of a divisor put to use.
        std::uint8_t wheel_place;
        // The byte of the divisor times the multiple of 30 below that multiplier: where the turn
        // of that multiple starts.
        std::uint64_t turn_byte;
    };

    // The divisors by the place of their residue modulo 30, which fixes where in its turn each
    // multiple falls: one loop for each.
    std::array<std::vector<divisor_crossing>, 8> by_residue_;
};
