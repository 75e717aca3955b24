#pragma once

#include "wheel_bytes.hpp"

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
    // factor 2, 3 or 5, and crosses off its turns that start in span, which holds from, if any.
    // The wheel bytes from from on have not been crossed off yet, but for those.
    void start(std::uint32_t divisor, std::uint64_t from, wheel_byte_span span = {});

    // Crosses off every divisor's turns that start in span, whose multiples fall up to
    // largest_suited bytes past it. The bytes before span hold no turn left to cross off.
    void cross_off(wheel_byte_span span);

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
