#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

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
        if (first_.size() < kept_entries) {
            first_.push_back(entry);
        }
        ++count_;
        last_ = entry;
    }
    void append(std::span<const std::uint32_t> entries);
    // Appends the entries of later, a list that follows this one.
    void append(const prime_list& later);

    std::uint64_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    // The entry appended last (not the largest); only when the list is not empty.
    std::uint32_t back() const { return last_; }
    // The first min(size(), kept_entries) entries.
    std::span<const std::uint32_t> first_entries() const { return first_; }

    bool operator==(const prime_list&) const = default;

private:
    std::vector<std::uint32_t> first_;
    std::uint64_t count_ = 0;
    std::uint32_t last_ = 0;
};

// The first odd number greater than the last entry (not the largest): where a resumed search
// starts.
std::uint64_t resume_point(const prime_list& primes);
