#pragma once

// The first primes path: while the sieving primes come in the order 2, 3, 5, 7, 11..., each the
// prime after the one before, a composite below the square of the next prime has a factor in
// use. So a block needs no sieving prime above the square root of its last candidate, as in any
// sieve of Eratosthenes. Those primes wait here until the first block that needs them. A list out
// of that order (a hand-edited file) leaves the path for good: every later block needs every
// sieving prime.

#include "candidate_range.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class first_primes_path {
public:
    bool in_order() const { return in_order_; }

    // Whether prime, added next, keeps the sieving primes the first primes in order. While on the
    // path, the caller leaves it when not.
    bool keeps_order(std::uint32_t prime);

    // Keeps prime, above the square root of the current block's last candidate, until a block
    // needs it. Primes come in increasing order.
    void wait(std::uint32_t prime) { waiting_.push_back(prime); }

    // Ends the wait of the primes that a block whose last candidate is last needs, those whose
    // square it reaches, and gives them back.
    std::vector<std::uint32_t> end_wait(std::uint64_t last);

    // The waiting primes that are candidates of block, and are crossed off there.
    std::span<const std::uint32_t> waiting_within(candidate_range block) const;

    // Stops every waiting prime that stops holds true for.
    void stop_if(const auto& stops) { std::erase_if(waiting_, stops); }

    // Leaves the path, and gives back the waiting primes, which every later block needs.
    std::vector<std::uint32_t> leave();

private:
    bool in_order_ = true;
    std::vector<std::uint32_t> primes_; // the sieving primes in use, while in order
    // The sieving primes above the square root of the current block's last candidate, in
    // increasing order; only while in order.
    std::vector<std::uint32_t> waiting_;
};
