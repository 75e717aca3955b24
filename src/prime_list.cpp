#include "prime_list.hpp"

#include "platform/memory_pages.hpp"

#include <algorithm>

void prime_list::append(std::span<const std::uint32_t> entries)
{
    if (entries.empty()) {
        return;
    }
    if (keeps_more()) {
        const std::size_t taken = std::min(entries.size(), room_ - first_.size());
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

void prime_list::append_past_kept(std::uint64_t count, std::uint32_t last)
{
    if (count == 0) {
        return;
    }
    count_ += count;
    last_ = last;
}

void prime_list::make_room_for_kept_entries()
{
    first_.reserve(room_);
    map_pages_ahead(first_.data(), room_ * sizeof(std::uint32_t));
}

prime_list prime_list::following_entries() const
{
    prime_list following;
    following.room_ = room_ - first_.size();
    return following;
}

search_start fresh_start()
{
    // Appended one by one: g++ 12 takes the copy of a braced list into the kept entries for an
    // overflow (-Wstringop-overflow, a false alarm).
    search_start start{{}, 5};
    for (const std::uint32_t seed : {2U, 3U}) {
        start.primes.append(seed);
    }
    return start;
}

std::uint64_t resume_point(const prime_list& primes)
{
    const std::uint64_t next = std::uint64_t{primes.back()} + 1;
    return next % 2 == 0 ? next + 1 : next;
}
