// The variants of the decimal text for x86-64 processors that count bits in one instruction, and
// for those with the compress instruction too.

#include "decimal_text_loops.hpp"

using namespace decimal_text;

#if PREMIERS_AVX512_COMPRESS_VARIANTS
#include <immintrin.h>

namespace {

// The compress instruction takes out the places of half a word's bits at once, with no loop over
// them at all.
__attribute__((target(PREMIERS_AVX512_COMPRESS_TARGET))) std::size_t
take_places_compressed(group_places& places, std::span<const std::uint64_t> group)
{
    __m512i low = _mm512_set_epi16(31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11,
                                   10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    __m512i high = _mm512_add_epi16(low, _mm512_set1_epi16(32));
    const __m512i next_word = _mm512_set1_epi16(64);
    std::size_t count = 0;
    for (const std::uint64_t bits : group) {
        const auto low_bits = static_cast<__mmask32>(bits);
        const auto high_bits = static_cast<__mmask32>(bits >> 32);
        _mm512_storeu_si512(places.data() + count, _mm512_maskz_compress_epi16(low_bits, low));
        count += static_cast<std::size_t>(__builtin_popcount(low_bits));
        _mm512_storeu_si512(places.data() + count, _mm512_maskz_compress_epi16(high_bits, high));
        count += static_cast<std::size_t>(__builtin_popcount(high_bits));
        low = _mm512_add_epi16(low, next_word);
        high = _mm512_add_epi16(high, next_word);
    }
    return count;
}

} // namespace

// Only the taking out of places uses 512-bit registers: around it, the loops are compiled as the
// popcnt variant's are. The compress instruction makes the group loop the faster one here.
__attribute__((target(PREMIERS_POPCNT_TARGET))) void
write_number_lines_avx512_compress(std::span<char> text, std::span<const std::uint64_t> words, std::uint64_t first)
{
    write_number_lines_by_groups<take_places_compressed>(text, words, first);
}

__attribute__((target(PREMIERS_POPCNT_TARGET))) char*
write_progress_lines_avx512_compress(progress_lines& lines, char* out, std::span<const std::uint64_t> words,
                                     std::uint64_t first, std::uint64_t& known_count)
{
    return write_progress_lines_loop<take_places_compressed>(lines, out, words, first, known_count);
}
#endif

#if PREMIERS_POPCNT_VARIANTS
__attribute__((target(PREMIERS_POPCNT_TARGET))) void
write_number_lines_popcnt(std::span<char> text, std::span<const std::uint64_t> words, std::uint64_t first)
{
    write_number_lines_loop(text, words, first);
}

__attribute__((target(PREMIERS_POPCNT_TARGET))) char* write_progress_lines_popcnt(progress_lines& lines, char* out,
                                                                                  std::span<const std::uint64_t> words,
                                                                                  std::uint64_t first,
                                                                                  std::uint64_t& known_count)
{
    return write_progress_lines_loop<take_places>(lines, out, words, first, known_count);
}
#endif
