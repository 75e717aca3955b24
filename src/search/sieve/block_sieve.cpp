// The coordinator of the sieve (block_sieve.hpp): a block's steps, and the list's rules for each
// sieving prime added.

#include "block_sieve.hpp"

#include "platform/memory_pages.hpp"

#include <algorithm>

void block_sieve::sieve_block(std::uint64_t first, std::size_t count)
{
    // 1. The block's bits, in space that stays from block to block.
    // 2. With 1 in use, every candidate is crossed off.
    // 3. The pre-sieve sets the bits from the patterns of the smallest primes. The sieving primes
    //    of a pattern laid for the first time stop: it does their work.
    // 4. On the first primes path, the sieving primes whose square the block reaches start.
    // 5. The general path crosses off the block's bits directly.
    // 6. The wheel sieve crosses off its bytes, and ANDs them into the block's bits.
    block_ = {first, count};
    const std::size_t words = words_for_candidates(count);
    if (bits_.capacity() < words) {
        // New space, for the first block and until the queue hands batches' spaces back: every
        // word of it is written below.
        bits_.reserve(words);
        map_pages_ahead(bits_.data(), words * sizeof(std::uint64_t));
    }
    bits_.resize(words);
    if (one_in_use_) {
        std::fill(bits_.begin(), bits_.end(), std::uint64_t{0});
        return;
    }
    if (pre_sieve_.lay_patterns(block_, bits_)) {
        stop_pre_sieved_primes();
    }
    if (bit_of_index(count) != 0) {
        bits_.back() &= (std::uint64_t{1} << bit_of_index(count)) - 1;
    }
    if (first_primes_.in_order()) {
        start_needed_primes();
    }
    for (kept_multiple& kept : general_) {
        cross_off_multiples(bits_.data(), block_, kept);
    }
    wheel_.sieve_block(block_, bits_.data());
}

void block_sieve::add_sieving_prime(std::uint32_t prime, std::uint64_t from)
{
    if (one_in_use_) {
        return;
    }
    if (!in_use_.insert(prime).second) {
        if (first_primes_.in_order()) {
            leave_first_primes_path();
        }
        return;
    }
    if (block_.count == 0) {
        // No block yet: the first one starts at from.
        block_.first = from;
    }
    if (prime == 3 || prime == 5) {
        three_and_five_in_use_ = in_use_.contains(3) && in_use_.contains(5);
    }
    if (first_primes_.in_order() && !first_primes_.keeps_order(prime)) {
        leave_first_primes_path();
    }
    if (prime == 1) {
        // 1 divides every candidate left.
        one_in_use_ = true;
        wheel_.stop_all();
        general_.clear();
        kept_multiple every{1, std::max(from, block_.first)};
        cross_off_multiples(bits_.data(), block_, every);
        return;
    }
    // Even sieving primes divide no odd candidate.
    if (prime % 2 == 0) {
        return;
    }
    pre_sieve_.note_prime(prime);
    kept_multiple kept{prime, first_odd_multiple(prime, std::max(from, block_.first))};
    if (first_primes_.in_order() && (block_.count == 0 || std::uint64_t{prime} * prime > block_.last())) {
        // Its multiples in the rest of the block have a smaller prime factor: only the prime
        // itself, if it is a candidate left, is crossed off now.
        if (kept.next == prime && prime < block_.end()) {
            cross_off_index(bits_.data(), index_of_candidate(block_.first, prime));
        }
        first_primes_.wait(prime);
        return;
    }
    // The current block was sieved already: its multiples there are crossed off here.
    cross_off_multiples(bits_.data(), block_, kept);
    sieve_from(prime, kept.next);
}

// Hands prime (odd) to the method that suits it, from from (odd) on, past the blocks sieved.
void block_sieve::sieve_from(std::uint32_t prime, std::uint64_t from)
{
    if (three_and_five_in_use_ && prime > 5 && (prime % 3 == 0 || prime % 5 == 0)) {
        // Every multiple of it is one of 3 or 5, which cross it off.
        return;
    }
    if (three_and_five_in_use_ && wheel_sieve::suits(prime)) {
        wheel_.add_sieving_prime(prime, from);
    } else {
        general_.push_back({prime, first_odd_multiple(prime, from)});
    }
}

// The sieving primes in use are no longer the first primes in order: every later block needs all
// of them. The waiting ones have nothing to cross off in the rest of the current block: its
// composites have a smaller prime factor, and the waiting primes it holds were crossed off.
void block_sieve::leave_first_primes_path()
{
    for (const std::uint32_t prime : first_primes_.leave()) {
        sieve_from(prime, block_.end());
    }
}

// On the first primes path: starts the waiting primes whose square the block's last candidate
// reaches, and crosses off the waiting primes that are candidates of the block.
void block_sieve::start_needed_primes()
{
    for (const std::uint32_t prime : first_primes_.end_wait(block_.last())) {
        sieve_from(prime, block_.first);
    }
    for (const std::uint32_t prime : first_primes_.waiting_within(block_)) {
        cross_off_index(bits_.data(), index_of_candidate(block_.first, prime));
    }
}

// From now on the pre-sieve does the work of the primes of the patterns just laid.
void block_sieve::stop_pre_sieved_primes()
{
    const auto laid = [&](std::uint32_t prime) { return pre_sieve_.covers(prime); };
    wheel_.stop_if(laid);
    std::erase_if(general_, [&](const kept_multiple& kept) { return laid(kept.prime); });
    first_primes_.stop_if(laid);
}
