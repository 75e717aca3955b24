#include "prime_list.hpp"

#include "test_support.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

// However entries arrive (one at a time, in spans, as a list read apart, or only counted past the
// entries kept, with room made for them on the way or not), the list keeps the same first
// entries, size and last entry.
TEST(PrimeList, KeepsTheFirstEntriesTheSizeAndTheLastEntryHoweverTheyArrive)
{
    std::vector<std::uint32_t> entries(prime_list::kept_entries + 1000);
    std::iota(entries.begin(), entries.end(), 1);
    entries.back() = 7; // the last entry, not the largest
    const prime_list whole(entries);
    EXPECT_EQ(whole.size(), entries.size());
    EXPECT_EQ(whole.back(), 7u);
    ASSERT_EQ(whole.first_entries().size(), prime_list::kept_entries);
    EXPECT_TRUE(std::equal(whole.first_entries().begin(), whole.first_entries().end(), entries.begin()));
    EXPECT_FALSE(whole.keeps_more());

    prime_list one_at_a_time;
    for (const std::uint32_t entry : entries) {
        if (one_at_a_time.size() == 1000) {
            one_at_a_time.make_room_for_kept_entries();
        }
        one_at_a_time.append(entry);
    }
    EXPECT_EQ(one_at_a_time, whole);

    for (const std::size_t split : {std::size_t{0}, std::size_t{100}, prime_list::kept_entries - 1,
                                    prime_list::kept_entries, entries.size() - 1}) {
        SCOPED_TRACE(split);
        prime_list before(std::span<const std::uint32_t>(entries).first(split));
        prime_list read_apart = before.following_entries();
        read_apart.append(std::span<const std::uint32_t>(entries).subspan(split));
        EXPECT_LE(read_apart.first_entries().size(), prime_list::kept_entries - before.first_entries().size());
        before.append(read_apart);
        EXPECT_EQ(before, whole);
    }

    prime_list counted(std::span<const std::uint32_t>(entries).first(prime_list::kept_entries));
    counted.append_past_kept(entries.size() - prime_list::kept_entries, 7);
    EXPECT_EQ(counted, whole);
}

TEST(PrimeList, ResumePointIsTheOddNumberAfterTheLastEntry)
{
    const std::pair<prime_list, std::uint64_t> cases[] = {
        {{2, 3, 29}, 31},
        {{2}, 3},
        {{2, 3}, 5},
        {{2, 3, 30}, 31},
        {{2, 3, 97, 5}, 7},
        {{4294967294U}, 4294967295U},
        {{4294967295U}, 4294967297ULL},
    };
    for (const auto& [list, expected] : cases) {
        EXPECT_EQ(resume_point(list), expected);
    }
}
