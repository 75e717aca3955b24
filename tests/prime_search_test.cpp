#include "search/prime_search.hpp"

#include "search/text/decimal_text.hpp"
#include "search/prime_finder.hpp"
#include "test_support.hpp"
#include "transcript_texts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <span>
#include <sstream>
#include <thread>

namespace {

struct search_outcome {
    prime_list list;
    std::uint64_t next_candidate;
    std::string file_text;
    std::string console_text;
    run_end end;
};

// What testing every odd candidate in turn with is_prime and recording each prime on its own gives.
search_outcome one_at_a_time(prime_list list, std::uint64_t candidate, std::uint64_t last, run_kind kind)
{
    search_outcome out{};
    out.console_text = kind == run_kind::progress ? transcript::progress_run_start
        : kind == run_kind::silent                ? transcript::silent_run_start
                                                  : transcript::unlimited_run_start;
    for (; candidate <= last; candidate += 2) {
        const primality result = is_prime(static_cast<std::uint32_t>(candidate), list);
        if (!result.prime) {
            continue;
        }
        list.append(static_cast<std::uint32_t>(candidate));
        out.file_text += std::to_string(candidate);
        out.file_text += program_line_end();
        if (kind != run_kind::silent) {
            const std::uint32_t limit = kind == run_kind::progress ? static_cast<std::uint32_t>(last) : 0;
            out.console_text +=
                transcript::progress_step(static_cast<std::uint32_t>(candidate), result.known_count, limit);
        }
    }
    out.list = std::move(list);
    out.next_candidate = candidate;
    out.end = kind == run_kind::unlimited ? run_end::all_numbers_tested : run_end::limit_passed;
    return out;
}

search_outcome with_the_engine(prime_list list, std::uint64_t candidate, std::uint64_t last, run_kind kind)
{
    temporary_folder folder;
    const std::string name = (folder / "primes.txt").string();
    save_file file;
    EXPECT_EQ(file.create_for_fresh_start(name), open_status::opened);
    std::ostringstream console;
    search_outcome out{};
    const auto limit = static_cast<std::uint32_t>(last);
    switch (kind) {
    case run_kind::progress:
        out.end = run_progress(list, candidate, limit, file, console);
        break;
    case run_kind::silent:
        out.end = run_silent(list, candidate, limit, file, console);
        break;
    case run_kind::unlimited:
        out.end = run_unlimited(list, candidate, file, console);
        break;
    }
    out.list = std::move(list);
    out.next_candidate = candidate;
    out.file_text = read_file(name);
    out.console_text = console.str();
    return out;
}

void expect_same_as_one_at_a_time(const prime_list& list, std::uint64_t candidate, std::uint64_t last, run_kind kind)
{
    SCOPED_TRACE(::testing::Message() << "list of " << list.size() << " entries, candidate " << candidate << ", last "
                                      << last << ", kind " << static_cast<int>(kind));
    const search_outcome expected = one_at_a_time(list, candidate, last, kind);
    const search_outcome actual = with_the_engine(list, candidate, last, kind);
    EXPECT_EQ(actual.end, expected.end);
    EXPECT_EQ(actual.next_candidate, expected.next_candidate);
    EXPECT_TRUE(actual.list == expected.list) << "prime lists differ";
    EXPECT_TRUE(actual.file_text == expected.file_text) << "save files differ";
    EXPECT_TRUE(actual.console_text == expected.console_text) << "console texts differ";
}

// A block of the search holds batch_candidates odd candidates, spread over twice as many numbers;
// limits around its edges matter.
constexpr unsigned long long block_span = 2ULL * batch_candidates;

} // namespace

TEST(PrimeSearch, FreshRunsMatchTheReferenceOnAndOffBlockEdges)
{
    for (const std::uint64_t last : {5ULL, 7ULL, 29ULL, 30ULL, 1001ULL, 5 + block_span - 4, 5 + block_span - 2,
                                     5 + block_span, 5 + block_span + 2, 5 + 2 * block_span + 1}) {
        expect_same_as_one_at_a_time({2, 3}, 5, last, run_kind::progress);
    }
    expect_same_as_one_at_a_time({2, 3}, 5, 3000001, run_kind::silent);
}

TEST(PrimeSearch, ResumedListsMatchTheReferenceFromRandomStarts)
{
    std::mt19937 random(20261215);
    const std::vector<std::uint32_t> primes = primes_up_to(2000000);
    for (int round = 0; round < 12; ++round) {
        const std::size_t kept = std::uniform_int_distribution<std::size_t>(1, primes.size())(random);
        const prime_list list(std::span<const std::uint32_t>(primes).first(kept));
        const std::uint64_t candidate = resume_point(list);
        const std::uint64_t last = candidate + std::uniform_int_distribution<std::uint64_t>(0, 3 * block_span)(random);
        expect_same_as_one_at_a_time(list, candidate, last, round % 2 == 0 ? run_kind::progress : run_kind::silent);
    }
}

TEST(PrimeSearch, HandEditedListsMatchTheReference)
{
    const std::vector<std::vector<std::uint32_t>> lists = {
        {1, 3, 5},                        // 1 divides everything: nothing more is ever prime
        {2, 4, 6, 8, 10, 12, 14},         // even entries never divide an odd candidate
        {3, 3, 3, 5, 5, 9, 25, 49},       // repeats and composites
        {97, 13, 2, 3, 41, 7, 11},        // out of order
        {999983, 3, 5},                   // divisors larger than the candidates
        {2, 3, 7, 11, 13, 5, 17, 19, 23}, // 5 put to use after divisors that step through every multiple
        {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37, 41, 43, 47, 53, 59, 61, 67, 71, 73, 79, 83, 89, 97, 100, 101},
        // 107 put to use last: the patterns of the smallest primes are laid only once all of a
        // group's primes are in use, and the primes of the group crossed off until then
        {2,  3,  5,  7,  11, 13, 17, 19, 23, 29, 31,  37,  41,  43,  47,
         53, 59, 61, 67, 71, 73, 79, 83, 89, 97, 101, 103, 109, 113, 107},
        {7}, // a single entry
    };
    for (const std::vector<std::uint32_t>& list : lists) {
        expect_same_as_one_at_a_time(prime_list(list), 5, 300001, run_kind::progress);
        expect_same_as_one_at_a_time(prime_list(list), 1000001, 1000001 + block_span + 6, run_kind::silent);
    }
}

TEST(PrimeSearch, RunsEndCleanlyAtThe32BitEnd)
{
    const std::vector<std::uint32_t> primes = primes_up_to(70000);
    std::mt19937 random(42);
    for (const std::uint64_t span : {0ULL, 2ULL, 200ULL, block_span, block_span + 2, 3 * block_span / 2}) {
        const std::uint64_t candidate = 4294967295ULL - span;
        const prime_list list(std::span<const std::uint32_t>(primes).first(
            std::uniform_int_distribution<std::size_t>(2, primes.size())(random)));
        expect_same_as_one_at_a_time(list, candidate, 4294967295ULL, run_kind::silent);
        expect_same_as_one_at_a_time(list, candidate, 4294967295ULL, run_kind::unlimited);
    }
    // Divisors of 30 bits and more, whose next multiples lie past the last candidate.
    const prime_list large_divisors{3,  5,  4294967291, 1073741823, 1073741827, 7,  11, 13, 17,
                                    19, 23, 29,         31,         37,         41, 43, 47};
    expect_same_as_one_at_a_time(large_divisors, 4294967295ULL - 3 * block_span / 2, 4294967295ULL, run_kind::silent);
}

// The sieve leaves out divisors above the square root of a block's last candidate while the
// divisors in use are the first primes in order, and keeps them all once an entry breaks that.
TEST(PrimeSearch, ListsLeavingTheFirstPrimesMidRunMatchTheReference)
{
    const std::vector<std::uint32_t> primes = primes_up_to(2000000);
    // The first primes, with one entry replaced: it comes into use once the list grows past its
    // place squared, which for these sizes falls inside the first, second or third block.
    const auto primes_with = [&](std::size_t size, std::size_t place, std::uint32_t entry) {
        std::vector<std::uint32_t> list(primes.begin(), primes.begin() + static_cast<std::ptrdiff_t>(size));
        list[place] = entry;
        return list;
    };
    struct list_case {
        std::vector<std::uint32_t> list;
        std::uint64_t candidate;
    };
    const list_case cases[] = {
        {primes_with(10000, 101, 1), 1000001},
        {primes_with(20000, 250, 1), 1000001},
        {primes_with(30000, 250, 1), 3000001},
        {primes_with(20000, 250, 3), 1000001},           // a repeat of a divisor already in use
        {primes_with(20000, 250, 45), 1000001},          // a composite whose factors are in use
        {primes_with(20000, 250, primes[251]), 1000001}, // a prime skipping the next one
        {primes_with(20000, 250, 1999993), 1000001},     // a prime larger than the candidates
        {primes_with(20000, 0, 3), 1000001},             // not starting with 2
        {primes_with(20000, 1, 9), 1000001},             // every small prime but 3
        {primes_with(30000, 2, primes[2]), 5},           // candidates equal to divisors in use
        {{2, 3, 3, 5, 5, 5, 7, 1, 11, 13}, 5},
        {{3, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 5},
        {std::vector<std::uint32_t>(5000, 1), 5},
    };
    for (const list_case& c : cases) {
        expect_same_as_one_at_a_time(prime_list(c.list), c.candidate, c.candidate + 3 * block_span, run_kind::silent);
    }
}

// A list keeps its first entries, its size and its last entry: past 65,536 entries the first
// entries and the size part ways, and the divisors, the count shown and the resume point must
// still be those of the whole list.
TEST(PrimeSearch, ListsLongerThanTheEntriesKeptMatchTheReference)
{
    const std::vector<std::uint32_t> primes = primes_up_to(1'400'000);
    ASSERT_GT(primes.size(), std::size_t{100'000});
    const auto first_primes = [&](std::size_t count) {
        return std::vector<std::uint32_t>(primes.begin(), primes.begin() + static_cast<std::ptrdiff_t>(count));
    };
    // The first 70,000 primes followed by 30,000 entries that are never divisors: 1s, composites
    // and a repeat, the last one set by the file's last line.
    std::vector<std::uint32_t> hand_edited = first_primes(70'000);
    for (std::uint32_t entry = 0; entry < 30'000; ++entry) {
        hand_edited.push_back(entry % 3 == 0 ? 1 : entry % 3 == 1 ? 1'000'000 + 2 * entry : primes[69'999]);
    }
    hand_edited.back() = 1'299'827;
    struct long_list_case {
        std::vector<std::uint32_t> list;
        run_kind kind;
    };
    const long_list_case cases[] = {
        {first_primes(100'000), run_kind::progress}, // a resume file of 100,000 primes
        {first_primes(65'536), run_kind::progress},  // exactly the entries kept
        {first_primes(65'537), run_kind::silent},
        {hand_edited, run_kind::progress},
    };
    for (const long_list_case& c : cases) {
        const prime_list list(c.list);
        ASSERT_EQ(list.size(), c.list.size());
        ASSERT_EQ(list.back(), c.list.back());
        const std::uint64_t candidate = resume_point(list);
        expect_same_as_one_at_a_time(list, candidate, candidate + 2 * block_span, c.kind);
    }
}
