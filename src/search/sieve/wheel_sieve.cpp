// The wheel sieve's crossing off (wheel_sieve.hpp), its segment, and the ANDing of a block's bits
// with its bytes, through the best variant (wheel_bytes_loops.hpp).

#include "wheel_sieve.hpp"

#include "wheel_bytes_loops.hpp"

#include "platform/memory_pages.hpp"

#include <utility>

namespace {

// The multiples of a prime 30 q + r in a cycle have the multipliers 30 k + w, for the 8 residues w.
// prime * (30 k + w) lies in byte prime * k + q * w + r * w / 30, on the bit of residue r * w % 30.
// For each residue r: the extra bytes r * w / 30, and the masks that clear those bits.
struct cycle_layout {
    std::array<std::uint32_t, 8> extra_bytes;
    std::array<std::uint8_t, 8> masks;
};

constexpr auto cycle_layouts = [] {
    std::array<cycle_layout, 8> layouts{};
    for (std::size_t r = 0; r < 8; ++r) {
        for (std::size_t w = 0; w < 8; ++w) {
            const std::uint32_t product = wheel_residues[r] * wheel_residues[w];
            layouts[r].extra_bytes[w] = product / numbers_per_wheel_byte;
            layouts[r].masks[w] = static_cast<std::uint8_t>(~(1U << wheel_index_of(product % numbers_per_wheel_byte)));
        }
    }
    return layouts;
}();

// Crosses off p's whole cycles that start in span, from its next multiple on, and moves p on to
// the first cycle past span. residue is the wheel index of p's residue modulo 30.
template <std::size_t residue>
void cross_off_cycles(const wheel_byte_span& span, wheel_prime& p)
{
    constexpr cycle_layout layout = cycle_layouts[residue];
    // Copied, so that the compiler knows the byte writes leave them alone.
    const std::int64_t prime = p.prime;
    std::uint8_t* const bytes = span.bytes;
    const auto length = static_cast<std::int64_t>(span.length);
    std::array<std::int64_t, 8> offsets{};
    for (std::size_t w = 0; w < 8; ++w) {
        offsets[w] = prime / std::int64_t{numbers_per_wheel_byte} * wheel_residues[w] + layout.extra_bytes[w];
    }
    // Counted from the span's first byte: a cycle that starts before it has its next multiple in it.
    auto cycle = static_cast<std::int64_t>(p.cycle_byte - span.first_byte);
    if (p.wheel_index != 0 && cycle < length) {
        // A new prime's first cycle, from its first multiple on.
        for (unsigned w = p.wheel_index; w < 8; ++w) {
            bytes[cycle + offsets[w]] &= layout.masks[w];
        }
        cycle += prime;
        p.wheel_index = 0;
    }
    for (; cycle < length; cycle += prime) {
        std::uint8_t* const cycle_bytes = bytes + cycle;
        [&]<std::size_t... w>(std::index_sequence<w...>)
        {
            ((cycle_bytes[offsets[w]] &= layout.masks[w]), ...);
        }
        (std::make_index_sequence<8>{});
    }
    p.cycle_byte = span.first_byte + static_cast<std::uint64_t>(cycle);
}

template <std::size_t residue>
void cross_off_all(std::span<wheel_prime> primes, const wheel_byte_span& span)
{
    for (wheel_prime& p : primes) {
        cross_off_cycles<residue>(span, p);
    }
}

// The loops of the 8 residues, by wheel index.
using cycles_loop = void(std::span<wheel_prime>, const wheel_byte_span&);
constexpr auto loop_of_residue = []<std::size_t... r>(std::index_sequence<r...>)
{
    return std::array<cycles_loop*, 8>{&cross_off_all<r>...};
}
(std::make_index_sequence<8>{});

// Below this, a sieving prime crosses off a search's block 70 times or more: block by block. From
// it on, fewer: a segment at a time. Measured on the run to 4294967295: from 1024, 4 to 7% more
// time; from 2048, 4096 or 8192 the same time, and from 2048 the fewest instructions.
constexpr std::uint32_t segment_primes_from = 2048;

constexpr std::uint8_t none_crossed = 0xFF;

} // namespace

void wheel_primes::add(std::uint32_t prime, std::uint64_t from, const wheel_byte_span& span)
{
    // The first multiplier with no factor 2, 3 or 5 from the first odd multiple on. The last
    // residue, 29, ends the search at the latest.
    const std::uint64_t multiplier = first_odd_multiple(prime, from) / prime;
    const std::uint64_t cycle = multiplier / numbers_per_wheel_byte;
    std::uint8_t index = 0;
    while (cycle * numbers_per_wheel_byte + wheel_residues[index] < multiplier) {
        ++index;
    }
    const unsigned residue = wheel_index_of(static_cast<std::uint32_t>(prime % numbers_per_wheel_byte));
    std::vector<wheel_prime>& primes = by_residue_[residue];
    primes.push_back({prime, index, cycle * prime});
    if (span.length != 0) {
        loop_of_residue[residue](std::span(primes).last(1), span);
    }
}

void wheel_primes::cross_off(const wheel_byte_span& span)
{
    for (std::size_t r = 0; r < by_residue_.size(); ++r) {
        loop_of_residue[r](by_residue_[r], span);
    }
}

// The wheel bytes of range, which lies in the segment.
wheel_byte_span wheel_sieve::bytes_of(candidate_range range)
{
    const std::uint64_t first_byte = range.first / numbers_per_wheel_byte;
    return {bytes_.data() + (first_byte - segment_.first / numbers_per_wheel_byte), first_byte,
            static_cast<std::size_t>(range.last() / numbers_per_wheel_byte - first_byte + 1)};
}

void wheel_sieve::add_sieving_prime(std::uint32_t prime, std::uint64_t from)
{
    if (prime < segment_primes_from) {
        small_.add(prime, from);
    } else if (from < segment_.end()) {
        // The current segment's bytes from from on are not ANDed into a block yet.
        large_.add(prime, from, bytes_of({from, static_cast<std::size_t>((segment_.end() - from) / 2)}));
    } else {
        large_.add(prime, from);
    }
}

// Starts a segment at block, which follows the last one.
void wheel_sieve::start_segment(candidate_range block)
{
    const std::uint64_t last_first_byte = segment_.first / numbers_per_wheel_byte;
    const bool follows_one = segment_.count != 0;
    // The first segment holds one block: a short run then maps fewer new pages.
    segment_ = {block.first, (follows_one ? segment_blocks : 1) * block.count};
    // The bytes from this segment's first on hold the crossings of the cycles that started in the
    // last one: they move to the front, and the rest are set again.
    if (follows_one) {
        const auto passed = static_cast<std::ptrdiff_t>(segment_.first / numbers_per_wheel_byte - last_first_byte);
        std::copy(bytes_.begin() + passed, bytes_.end(), bytes_.begin());
        std::fill(bytes_.end() - passed, bytes_.end(), none_crossed);
    }
    // Space for the cycles that start in the segment, and for the reads past a block's last byte.
    const std::size_t length = bytes_of(segment_).length + largest_prime + wheel_bytes_read_past;
    if (bytes_.size() < length) {
        // New space: every byte of it is written now.
        bytes_.reserve(length);
        map_pages_ahead(bytes_.data(), length);
        bytes_.resize(length, none_crossed);
    }
    large_.cross_off(bytes_of(segment_));
}

void wheel_sieve::sieve_block(candidate_range block, std::uint64_t* bits)
{
    if (block.end() > segment_.end()) {
        start_segment(block);
    }
    const wheel_byte_span block_bytes = bytes_of(block);
    small_.cross_off(block_bytes);
    if (!small_.empty() || !large_.empty()) {
        call_best_variant<and_wheel_bytes_variants>(bits, block, block_bytes.bytes);
    }
}
