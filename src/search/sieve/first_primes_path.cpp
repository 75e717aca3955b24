// The first primes path's order check and its waiting primes (first_primes_path.hpp).

#include "first_primes_path.hpp"

#include <utility>

namespace {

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

// Whether prime is the prime after the last of primes, which holds the first primes in order.
// That next prime is below twice the last one, so primes holds the factors needed to tell.
bool is_next_prime(std::uint32_t prime, std::span<const std::uint32_t> primes)
{
    for (std::uint64_t number = primes.empty() ? 2 : std::uint64_t{primes.back()} + 1; number <= prime; ++number) {
        if (has_no_factor_among(number, primes)) {
            return number == prime;
        }
    }
    return false;
}

} // namespace

bool first_primes_path::keeps_order(std::uint32_t prime)
{
    if (!is_next_prime(prime, primes_)) {
        return false;
    }
    primes_.push_back(prime);
    return true;
}

std::vector<std::uint32_t> first_primes_path::end_wait(std::uint64_t last)
{
    auto needed = waiting_.begin();
    while (needed != waiting_.end() && std::uint64_t{*needed} * *needed <= last) {
        ++needed;
    }
    std::vector<std::uint32_t> ended(waiting_.begin(), needed);
    waiting_.erase(waiting_.begin(), needed);
    return ended;
}

std::span<const std::uint32_t> first_primes_path::waiting_within(candidate_range block) const
{
    if (waiting_.empty() || waiting_.back() < block.first) {
        return {};
    }
    const auto inside = std::lower_bound(waiting_.begin(), waiting_.end(), block.first);
    auto past = inside;
    while (past != waiting_.end() && *past < block.end()) {
        ++past;
    }
    return {inside, past};
}

std::vector<std::uint32_t> first_primes_path::leave()
{
    in_order_ = false;
    primes_ = {};
    return std::exchange(waiting_, {});
}
