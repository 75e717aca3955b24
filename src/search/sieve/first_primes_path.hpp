#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// While the divisors are put to use in the order 2, 3, 5, 7, 11..., each the prime after the one
// before: a composite below the square of the next prime then has a factor in use, so a block
// needs no divisor above the square root of its last candidate. Those divisors wait here until
// the first block that needs them. A list that leaves that order (a hand-edited file) leaves the
// path for good, and from then on every block needs every divisor.
class first_primes_path {
public:
    bool in_order() const { return in_order_; }

    // Whether divisor, put to use next, keeps the divisors the first primes in order. While on the
    // path, the caller leaves it when not.
    bool keeps_order(std::uint32_t divisor);

    // Keeps divisor, above the square root of the current block's last candidate, until a block
    // needs it; divisors come in increasing order.
    void wait(std::uint32_t divisor) { waiting_.push_back(divisor); }

    // The waiting divisors a block whose last candidate is last needs: those whose square reaches it.
    std::span<const std::uint32_t> needed_by(std::uint64_t last) const;

    // Takes the first count waiting divisors, once they are put to use, off the wait.
    void stop_waiting(std::size_t count)
    {
        waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(count));
    }

    // The waiting divisors from first to last: themselves candidates of a block, and crossed off.
    std::span<const std::uint32_t> waiting_within(std::uint64_t first, std::uint64_t last) const;

    // Stops every waiting divisor that gives_up holds true for.
    void stop_if(const auto& gives_up) { std::erase_if(waiting_, gives_up); }

    // Leaves the path, and gives back the waiting divisors, which every later block needs.
    std::vector<std::uint32_t> leave();

private:
    bool in_order_ = true;
    std::vector<std::uint32_t> primes_; // the divisors in use while in order
    // Divisors in use above the square root of the current block's last candidate, in increasing
    // order; only while in order.
    std::vector<std::uint32_t> waiting_;
};
