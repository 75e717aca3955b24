#include "block_sieve.hpp"

#include "cross_off.hpp"
#include "platform/memory_pages.hpp"

#include <algorithm>

std::uint64_t block_sieve::last_candidate() const
{
    return first_candidate_ + 2 * std::uint64_t{candidate_count_} - 2;
}

void block_sieve::cross_off_candidate(std::uint64_t candidate)
{
    cross_off_index(standing_.data(), index_of_candidate(first_candidate_, candidate));
}

namespace {

// Divisors below this cross off a search's block 70 times or more: block by block, in the
// processor's fastest cache. From it on, fewer: a segment at a time, a visit to each divisor for 8
// blocks. Measured on the run to 4294967295: from 1024 on, 4 to 7% more time; from 2048, 4096 or
// 8192, the same time, and from 2048 the fewest instructions of the three.
constexpr std::uint32_t segment_divisors_from = 2048;

} // namespace

// Starts crossing off the odd multiples of divisor (odd) from from (odd) on, in the way that suits
// it. When cross_current is set, the rest of the current block is crossed off now.
void block_sieve::start_crossing(std::uint32_t divisor, std::uint64_t from, bool cross_current)
{
    const std::size_t count = cross_current ? candidate_count_ : 0;
    // The wheel bytes leave out the multiples of 3 and 5, whatever the list, once those are in use.
    const bool three_and_five = divisors_in_use_.contains(3) && divisors_in_use_.contains(5);
    const bool by_wheel = three_and_five && byte_wheel_crossings::suits(divisor);
    if (by_wheel && divisor < segment_divisors_from) {
        const std::uint64_t next_block = first_candidate_ + 2 * std::uint64_t{count};
        block_wheel_.start(divisor, std::max(from, next_block));
    } else if (!three_and_five || divisor <= 5 || (divisor % 3 != 0 && divisor % 5 != 0)) {
        // Once 3 and 5 are in use, a larger divisor with a factor 3 or 5 has no multiple they leave.
        segment_.start(divisor, from, by_wheel, first_candidate_);
    }
    // The current block took its bits already.
    cross_off_multiples(standing_.data(), count, divisor,
                        index_of_candidate(first_candidate_, first_odd_multiple(divisor, from)));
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
    const std::uint64_t next_start = first_candidate_ + 2 * std::uint64_t{candidate_count_};
    for (const std::uint32_t divisor : first_primes_.leave()) {
        start_crossing(divisor, next_start, false);
    }
}

// On the first primes path: puts to use the waiting divisors whose square reaches the block's
// last candidate, and crosses off the waiting divisors that are themselves candidates of it.
void block_sieve::take_up_waiting_divisors()
{
    const std::uint64_t first = first_candidate_;
    const std::uint64_t last = last_candidate();
    const std::span<const std::uint32_t> needed = first_primes_.needed_by(last);
    for (const std::uint32_t divisor : needed) {
        start_crossing(divisor, first, false);
    }
    first_primes_.stop_waiting(needed.size());
    for (const std::uint32_t divisor : first_primes_.waiting_within(first, last)) {
        cross_off_candidate(divisor);
    }
}

void block_sieve::sieve_block(std::uint64_t first, std::size_t count)
{
    first_candidate_ = first;
    candidate_count_ = count;
    const std::size_t words = words_for_candidates(count);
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
    if (bit_of_index(count) != 0) {
        standing_.back() &= (std::uint64_t{1} << bit_of_index(count)) - 1;
    }
    if (first_primes_.in_order()) {
        take_up_waiting_divisors();
    }
    segment_.cross_block(standing_.data(), first, count, block_wheel_);
}

// From now on the patterns do the work of the primes just laid: crossing them off as well would
// be wasted.
void block_sieve::leave_patterned_divisors()
{
    const auto laid = [&](std::uint32_t divisor) { return patterns_.laid_by_pattern(divisor); };
    block_wheel_.stop_if(laid);
    segment_.stop_if(laid);
    first_primes_.stop_if(laid);
}

void block_sieve::add_divisor(std::uint32_t divisor, std::uint64_t from)
{
    if (one_in_use_) {
        return;
    }
    if (!divisors_in_use_.insert(divisor).second) {
        if (first_primes_.in_order()) {
            leave_first_primes_path();
        }
        return;
    }
    if (candidate_count_ == 0) {
        // No block yet: the first one starts at from.
        first_candidate_ = from;
    }
    if (first_primes_.in_order() && !first_primes_.keeps_order(divisor)) {
        leave_first_primes_path();
    }
    if (divisor == 1) {
        one_in_use_ = true;
        block_wheel_.stop_all();
        segment_.stop_all();
        clear_from(from);
        return;
    }
    if (divisor % 2 == 0) {
        return;
    }
    patterns_.note_pattern_prime(divisor);
    const std::uint64_t start = std::max(from, first_candidate_);
    if (first_primes_.in_order() && (candidate_count_ == 0 || std::uint64_t{divisor} * divisor > last_candidate())) {
        // Its multiples in the rest of the block have a smaller prime factor: only the divisor
        // itself, if it is one of the candidates left, needs crossing off now.
        if (candidate_count_ != 0 && divisor >= start && divisor <= last_candidate()) {
            cross_off_candidate(divisor);
        }
        first_primes_.wait(divisor);
        return;
    }
    start_crossing(divisor, start, true);
}
