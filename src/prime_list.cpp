#include "prime_list.hpp"

#include <algorithm>

void prime_list::append(std::span<const std::uint32_t> entries)
{
    if (entries.empty()) {
        return;
    }
    if (first_.size() < kept_entries) {
        const std::size_t taken = std::min(entries.size(), kept_entries - first_.size());
        first_.insert(first_.end(), entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(taken));
    }
    count_ += entries.size();
    last_ = entries.back();
}

void prime_list::append(const prime_list& later)
{
    if (later.empty()) {
        return;
    }
    // Past its first entries, later holds nothing this list could still keep.
    append(later.first_entries());
    count_ += later.size() - later.first_entries().size();
    last_ = later.back();
}

std::uint64_t resume_point(const prime_list& primes)
{
    const std::uint64_t next = std::uint64_t{primes.back()} + 1;
    return next % 2 == 0 ? next + 1 : next;
}
