#include "search/found_batch.hpp"

#include "search/prime_finder.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

// Each chunk of a batch writes only to its own place in the batch's text, whatever order the
// chunks' lines are written in: two threads write the chunks of one batch at once.
TEST(BatchText, ChunksWrittenInAnyOrderGiveTheSameLines)
{
    struct batch_case {
        std::vector<std::uint32_t> list;
        std::uint64_t candidate;
    };
    const batch_case cases[] = {
        {{2, 3}, 5},                                                 // dense primes at the start
        {primes_up_to(70000), 4294967295ULL - 2 * batch_candidates}, // sparse ones near the end
        {{7}, 5},                                                    // nearly every candidate standing
        {{3, 5}, 1000001},                                           // runs of standing and crossed-off words
        {{1}, 5},                                                    // nothing standing
    };
    for (const batch_case& c : cases) {
        prime_finder forward_finder(prime_list(c.list), c.candidate, 4294967295ULL);
        prime_finder backward_finder(prime_list(c.list), c.candidate, 4294967295ULL);
        found_batch forward = forward_finder.find_next_batch({});
        found_batch backward = backward_finder.find_next_batch({});
        lay_out_lines(forward);
        lay_out_lines(backward);
        forward.text.space = make_text_space();
        backward.text.space = make_text_space();
        std::fill_n(backward.text.space.get(), text_space_room(), 'x');
        for (std::size_t chunk = 0; chunk < chunk_count(forward); ++chunk) {
            write_chunk_lines(forward, chunk);
            write_chunk_lines(backward, chunk_count(backward) - 1 - chunk);
        }
        std::string expected;
        std::vector<std::uint32_t> visited;
        prime_list list(c.list);
        for (std::uint64_t candidate = c.candidate; candidate < forward.next_candidate; candidate += 2) {
            if (is_prime(static_cast<std::uint32_t>(candidate), list).prime) {
                list.append(static_cast<std::uint32_t>(candidate));
                expected += std::to_string(candidate) + '\n';
                visited.push_back(static_cast<std::uint32_t>(candidate));
            }
        }
        EXPECT_EQ(save_file_lines(forward), expected);
        EXPECT_EQ(save_file_lines(backward), expected);
        EXPECT_EQ(backward.text.space[expected.size()], 'x') << "written past the text";
        std::vector<std::uint32_t> primes;
        visit_primes(forward, [&](std::uint32_t prime) { primes.push_back(prime); });
        EXPECT_EQ(primes, visited);
        ASSERT_EQ(forward.count, visited.size());
        if (!visited.empty()) {
            EXPECT_EQ(forward.last_prime, visited.back());
        }
    }
}
