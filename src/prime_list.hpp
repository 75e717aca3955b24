#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <span>
#include <vector>

// The largest number the program handles, and so the largest a save file holds: every number
// of the program is unsigned 32-bit.
inline constexpr std::uint64_t last_32_bit_number = std::numeric_limits<std::uint32_t>::max();

// The primes known so far, in the order they were found or loaded. The search reads only the
// first entries (its divisors), how many there are and the last one; every entry is in the save
// file already, so the list keeps those and nothing more: a few hundred kilobytes, even for the
// 203 million primes below 2^32.
class prime_list {
public:
    // A list of n entries is tried with its first k, k the smallest whole number whose square is
    // at least n: with a 32-bit count, k never passes 65,536.
    static constexpr std::size_t kept_entries = std::size_t{1} << 16;

    prime_list() = default;
    prime_list(std::initializer_list<std::uint32_t> entries) { append(std::span(entries.begin(), entries.size())); }
    explicit prime_list(std::span<const std::uint32_t> entries) { append(entries); }

    void append(std::uint32_t entry)
    {
        if (keeps_more()) {
            first_.push_back(entry);
        }
        ++count_;
        last_ = entry;
    }
    void append(std::span<const std::uint32_t> entries);
    // Appends the entries of later, a list that follows this one.
    void append(const prime_list& later);
    // Appends count entries, the last of which is last, once the list keeps no more entries:
    // only their number and the last one are wanted, so a reader need not work out the others.
    void append_past_kept(std::uint64_t count, std::uint32_t last);

    // Makes room for every entry the list can still keep, so that appending them one by one
    // neither moves them nor touches a page for the first time.
    void make_room_for_kept_entries();

    // Whether an entry appended now would be kept.
    bool keeps_more() const { return first_.size() < room_; }
    // An empty list for entries that follow this one's, read apart: it keeps only as many as
    // this one can still keep.
    prime_list following_entries() const;

    std::uint64_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    // The entry appended last (not the largest); only when the list is not empty.
    std::uint32_t back() const { return last_; }
    // The first entries: min(size(), kept_entries) of them, fewer in a list of following entries.
    std::span<const std::uint32_t> first_entries() const { return first_; }

    // The same entries, as far as a list holds them.
    bool operator==(const prime_list& other) const
    {
        return count_ == other.count_ && last_ == other.last_ && first_ == other.first_;
    }

private:
    std::size_t room_ = kept_entries; // the most entries kept
    std::vector<std::uint32_t> first_;
    std::uint64_t count_ = 0;
    std::uint32_t last_ = 0;
};

// Where a search begins: the primes known, and the first candidate to test.
struct search_start {
    prime_list primes;
    std::uint64_t candidate;
};

// A fresh start: the seed primes 2 and 3, which also open every new save file, then 5.
search_start fresh_start();

// The first odd number greater than the last entry (not the largest): where a resumed search
// starts.
std::uint64_t resume_point(const prime_list& primes);
