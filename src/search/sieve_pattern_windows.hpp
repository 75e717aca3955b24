#pragma once

// Combining the patterns laid over a block, shared by the variants for each processor: each
// variant inlines the loop, so that it is compiled for its own registers.

#include "processor_features.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

inline constexpr std::size_t pattern_group_count = 8;

// Where a block's bits start in each pattern laid: the word and the bit.
struct pattern_window {
    const std::uint64_t* from;
    unsigned shift;
};

using pattern_windows = std::array<pattern_window, pattern_group_count>;

// Sets each word of standing to the combination of every window's bits, in one pass over the
// block; wide vector registers, where the processor has them, take four or eight words at a time.
[[gnu::always_inline]] inline void combine_windows(const pattern_windows& windows, std::span<std::uint64_t> standing)
{
    // Copied so that the writes to standing cannot be taken to change them.
    std::array<const std::uint64_t*, pattern_group_count> from{};
    std::array<unsigned, pattern_group_count> shift{};
    for (std::size_t g = 0; g < pattern_group_count; ++g) {
        from[g] = windows[g].from;
        shift[g] = windows[g].shift;
    }
    std::uint64_t* const bits = standing.data();
    const std::size_t words = standing.size();
    for (std::size_t word = 0; word < words; ++word) {
        std::uint64_t combined = ~std::uint64_t{0};
        for (std::size_t g = 0; g < pattern_group_count; ++g) {
            // The next word's low bits in two shifts, as a shift by 64 is not defined.
            combined &= (from[g][word] >> shift[g]) | ((from[g][word + 1] << 1) << (63 - shift[g]));
        }
        bits[word] = combined;
    }
}

using windows_layer = void(const pattern_windows& windows, std::span<std::uint64_t> standing);

// The variants of combine_windows, best first, the portable one last.
std::span<const processor_variant<windows_layer>> windows_layers();

#if PREMIERS_X86_VARIANTS
windows_layer lay_windows_avx512f;
windows_layer lay_windows_avx2;
#endif
