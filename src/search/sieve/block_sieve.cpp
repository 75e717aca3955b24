#include "block_sieve.hpp"

#include "platform/memory_pages.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <span>

namespace {

// The first odd multiple of divisor (odd) that is not below from.
std::uint64_t first_odd_multiple(std::uint32_t divisor, std::uint64_t from)
{
    const std::uint64_t multiple = (from + divisor - 1) / divisor * divisor;
    return multiple % 2 == 0 ? multiple + divisor : multiple;
}

void cross_off_index(std::uint64_t* standing, std::uint64_t index)
{
    // All ones but one bit: one rotation, where clearing a shifted one takes a shift and a not. The
    // count as a byte, which becomes the int of the standard and the unsigned of libc++ 14 alike.
    standing[index / 64] &= std::rotl(~std::uint64_t{1}, static_cast<std::uint8_t>(index % 64));
}

// Crosses off the odd multiples of divisor in the block of count candidates from the one at
// index on, and returns the place of the next one counted from the start of the next block.
std::uint32_t crossed_off(std::uint64_t* standing, std::size_t count, std::uint32_t divisor, std::uint64_t index)
{
    for (; index < count; index += divisor) {
        cross_off_index(standing, index);
    }
    return static_cast<std::uint32_t>(index - count);
}

// Crosses off the multiples of a crossing carried from the block before, which lies below its
// divisor, in a block of the size its sure_crossings are for. Consecutive divisors mostly have
// as many sure crossings, so the processor foresees where that loop ends; the last multiple is
// crossed off or not without a branch: whether it lies in the block cannot be foreseen. The
// crossings are the sieve's private types, which a function outside it takes without naming.
std::uint32_t counted_crossed_off(std::uint64_t* standing, std::size_t count, const auto& crossing)
{
    const std::uint64_t divisor = crossing.divisor;
    std::uint64_t index = crossing.next_index;
    for (std::uint32_t crossed = 0; crossed < crossing.sure_crossings; ++crossed) {
        cross_off_index(standing, index);
        index += divisor;
    }
    const std::uint64_t one_more = index < count ? 1 : 0;
    standing[index / 64 * one_more] &= ~(one_more << (index % 64));
    index += divisor * one_more;
    return static_cast<std::uint32_t>(index - count);
}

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

// Crosses off the multiples of a wheel crossing in the block of count candidates, from the one
// at index on, and leaves it at its next multiple, counted from the start of the next block.
// Whole turns start at the crossing's own place: a divisor then ends its block with one loop
// whose length the processor cannot foresee, not two.
void wheel_crossed_off(std::uint64_t* standing, std::size_t count, auto& crossing, std::uint64_t index)
{
    const std::uint64_t p = crossing.divisor;
    unsigned place = crossing.wheel_place;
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
    crossing.next_index = static_cast<std::uint32_t>(index - count);
    crossing.wheel_place = static_cast<std::uint8_t>(place);
}

// Divisors from this one on cross off a block only a few dozen times each: there the wheel's
// steps cost more than the multiples they leave out (measured).
constexpr std::uint32_t wheel_end = 4096;

// Whether number has no factor among primes, which holds every prime up to its square root.
bool has_no_factor_among(std::uint64_t number, std::span<const std::uint32_t> primes)
{
    for (const std::uint64_t p : primes) {
        if (p * p > number) {
            break;
        }
        if (number % p == 0) {
            return false;
        }
    }
    return true;
}

// Whether divisor is the prime after the last of primes, which holds the first primes in order.
// That next prime is below twice the last one, so primes holds the factors needed to tell.
bool is_next_prime(std::uint32_t divisor, std::span<const std::uint32_t> primes)
{
    for (std::uint64_t number = primes.empty() ? 2 : std::uint64_t{primes.back()} + 1; number <= divisor; ++number) {
        if (has_no_factor_among(number, primes)) {
            return number == divisor;
        }
    }
    return false;
}

} // namespace

std::uint64_t block_sieve::last_candidate() const
{
    return first_candidate_ + 2 * std::uint64_t{candidate_count_} - 2;
}

std::uint64_t block_sieve::next_block_start() const
{
    return first_candidate_ + 2 * std::uint64_t{candidate_count_};
}

void block_sieve::cross_off_candidate(std::uint64_t candidate)
{
    cross_off_index(standing_.data(), (candidate - first_candidate_) / 2);
}

void block_sieve::push_crossing(std::uint32_t divisor, std::uint32_t next_index)
{
    plain_.list.push_back({divisor, next_index, static_cast<std::uint32_t>(plain_.counted_for / divisor)});
}

// Whether divisor can step through the wheel: 3 and 5 are in use, whatever the list.
bool block_sieve::wheel_suits(std::uint32_t divisor) const
{
    return divisor >= 7 && divisor < wheel_end && divisors_in_use_.contains(3) && divisors_in_use_.contains(5);
}

// Starts crossing off the odd multiples of divisor (odd) from from (odd) on, with places counted
// from block_start, the first candidate of the current block or of the next one. When
// cross_current is set, the rest of the current block is crossed off now.
void block_sieve::start_crossing(std::uint32_t divisor, std::uint64_t from, std::uint64_t block_start,
                                 bool cross_current)
{
    const std::size_t count = cross_current ? candidate_count_ : 0;
    if (!wheel_suits(divisor)) {
        const std::uint64_t index = (first_odd_multiple(divisor, from) - block_start) / 2;
        push_crossing(divisor, crossed_off(standing_.data(), count, divisor, index));
        return;
    }
    // The first multiplier, from the smallest multiple not below from on, that has no factor 2, 3
    // or 5: 29, the last of the turn, ends the search at the latest.
    const std::uint64_t multiplier = (from + divisor - 1) / divisor;
    const std::uint64_t turn = multiplier / 30 * 30;
    std::size_t place = 0;
    while (turn + wheel_numbers[place] < multiplier) {
        ++place;
    }
    wheel_crossing crossing{divisor, 0, static_cast<std::uint8_t>(place)};
    wheel_crossed_off(standing_.data(), count, crossing, ((turn + wheel_numbers[place]) * divisor - block_start) / 2);
    wheel_.push_back(crossing);
}

// Crosses off every candidate of the current block from from (odd) on.
void block_sieve::clear_from(std::uint64_t from)
{
    if (candidate_count_ == 0) {
        return;
    }
    for (std::uint64_t candidate = std::max(from, first_candidate_); candidate <= last_candidate(); candidate += 2) {
        cross_off_candidate(candidate);
    }
}

// The divisors in use are no longer the first primes in order: every later block needs all of
// them. The waiting ones have nothing to cross off in the rest of the current block: its
// composites have a smaller prime factor, and the waiting divisors it holds were crossed off.
void block_sieve::leave_first_primes_path()
{
    first_primes_.in_order = false;
    first_primes_.primes = {};
    const std::uint64_t next_start = next_block_start();
    for (const std::uint32_t divisor : first_primes_.waiting) {
        start_crossing(divisor, next_start, next_start, false);
    }
    first_primes_.waiting = {};
}

// On the first primes path: puts to use the waiting divisors whose square reaches the block's
// last candidate, and crosses off the waiting divisors that are themselves candidates of it.
void block_sieve::take_up_waiting_divisors()
{
    const std::uint64_t first = first_candidate_;
    const std::uint64_t last = last_candidate();
    std::vector<std::uint32_t>& waiting = first_primes_.waiting;
    auto needed = waiting.begin();
    for (; needed != waiting.end() && std::uint64_t{*needed} * *needed <= last; ++needed) {
        start_crossing(*needed, first, first, false);
    }
    waiting.erase(waiting.begin(), needed);
    if (!waiting.empty() && waiting.back() >= first) {
        for (auto inside = std::lower_bound(waiting.begin(), waiting.end(), first);
             inside != waiting.end() && *inside <= last; ++inside) {
            cross_off_candidate(*inside);
        }
    }
}

void block_sieve::sieve_block(std::uint64_t first, std::size_t count)
{
    first_candidate_ = first;
    candidate_count_ = count;
    const std::size_t words = (count + 63) / 64;
    if (standing_.capacity() < words) {
        // New space, for the first block and until the queue hands batches' spaces back: every
        // word of it is written below.
        standing_.reserve(words);
        map_pages_ahead(standing_.data(), words * sizeof(std::uint64_t));
    }
    standing_.resize(words);
    if (one_in_use_) {
        std::fill(standing_.begin(), standing_.end(), std::uint64_t{0});
        return;
    }
    if (patterns_.lay_patterns(first, count, standing_)) {
        leave_patterned_divisors();
    }
    if (count % 64 != 0) {
        standing_.back() &= (std::uint64_t{1} << (count % 64)) - 1;
    }
    if (first_primes_.in_order) {
        take_up_waiting_divisors();
    }
    cross_off_divisors();
}

// From now on the patterns do the work of the primes just laid: crossing them off as well would
// be wasted.
void block_sieve::leave_patterned_divisors()
{
    const auto laid = [&](std::uint32_t divisor) { return patterns_.laid_by_pattern(divisor); };
    std::erase_if(plain_.list, [&](const divisor_crossing& c) { return laid(c.divisor); });
    std::erase_if(wheel_, [&](const wheel_crossing& c) { return laid(c.divisor); });
    std::erase_if(first_primes_.waiting, laid);
}

// Crosses off the multiples of every divisor in use that the patterns leave, in the current block.
void block_sieve::cross_off_divisors()
{
    const std::size_t count = candidate_count_;
    std::uint64_t* const standing = standing_.data();
    if (count != plain_.counted_for) {
        // The first block, and a last one cut short.
        plain_.counted_for = count;
        for (divisor_crossing& crossing : plain_.list) {
            crossing.sure_crossings = static_cast<std::uint32_t>(count / crossing.divisor);
        }
    }
    for (divisor_crossing& crossing : plain_.list) {
        crossing.next_index = counted_crossed_off(standing, count, crossing);
    }
    for (wheel_crossing& crossing : wheel_) {
        wheel_crossed_off(standing, count, crossing, crossing.next_index);
    }
}

void block_sieve::add_divisor(std::uint32_t divisor, std::uint64_t from)
{
    if (one_in_use_) {
        return;
    }
    if (!divisors_in_use_.insert(divisor).second) {
        if (first_primes_.in_order) {
            leave_first_primes_path();
        }
        return;
    }
    if (candidate_count_ == 0) {
        // No block yet: the first one starts at from.
        first_candidate_ = from;
    }
    if (first_primes_.in_order) {
        if (is_next_prime(divisor, first_primes_.primes)) {
            first_primes_.primes.push_back(divisor);
        } else {
            leave_first_primes_path();
        }
    }
    if (divisor == 1) {
        one_in_use_ = true;
        plain_.list = {};
        wheel_ = {};
        clear_from(from);
        return;
    }
    if (divisor % 2 == 0) {
        return;
    }
    patterns_.note_pattern_prime(divisor);
    const std::uint64_t start = std::max(from, first_candidate_);
    if (first_primes_.in_order && (candidate_count_ == 0 || std::uint64_t{divisor} * divisor > last_candidate())) {
        // Its multiples in the rest of the block have a smaller prime factor: only the divisor
        // itself, if it is one of the candidates left, needs crossing off now.
        if (candidate_count_ != 0 && divisor >= start && divisor <= last_candidate()) {
            cross_off_candidate(divisor);
        }
        first_primes_.waiting.push_back(divisor);
        return;
    }
    start_crossing(divisor, start, first_candidate_, true);
}
