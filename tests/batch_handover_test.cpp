#include "search/batch_handover.hpp"

#include "search/prime_finder.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::uint64_t last_candidate = 10'000'000;

// The lines of the first count batches from a fresh start, each written by one thread alone.
std::vector<std::string> batches_written_alone(std::size_t count)
{
    prime_finder finder({2, 3}, 5, last_candidate);
    std::vector<std::string> batches;
    found_batch batch;
    batch.text.space = make_text_space();
    while (batches.size() < count) {
        batch = finder.find_next_batch(std::move(batch));
        lay_out_lines(batch);
        for (std::size_t chunk = 0; chunk < chunk_count(batch); ++chunk) {
            write_chunk_lines(batch, chunk);
        }
        batches.emplace_back(save_file_lines(batch));
    }
    return batches;
}

} // namespace

// The recorder takes every batch in the order found, with every line written, then nothing once the
// search is done; what stopped the finder reaches the recorder after the batches before it.
TEST(BatchHandover, TheRecorderTakesEveryBatchInOrderThenWhatStoppedTheFinder)
{
    for (const bool finder_fails : {false, true}) {
        SCOPED_TRACE(finder_fails ? "the finder fails" : "the finder is done");
        constexpr std::size_t batches = 2 * batches_ahead + 3;
        const std::vector<std::string> expected = batches_written_alone(batches);
        batch_handover handover;
        std::thread finder_thread([&] {
            prime_finder finder({2, 3}, 5, last_candidate);
            for (std::size_t found = 0; found < batches; ++found) {
                if (!handover.hand_over(finder.find_next_batch(handover.take_spare_space()))) {
                    ADD_FAILURE() << "the recorder stopped early";
                    break;
                }
            }
            handover.finish_search(finder_fails ? std::make_exception_ptr(std::runtime_error("finder")) : nullptr);
        });
        std::size_t taken = 0;
        const auto take_all = [&] {
            while (const found_batch* const batch = handover.take_batch()) {
                ASSERT_LT(taken, batches);
                EXPECT_EQ(save_file_lines(*batch), expected[taken]);
                ++taken;
                handover.give_back_space();
            }
        };
        if (finder_fails) {
            EXPECT_THROW(take_all(), std::runtime_error);
        } else {
            take_all();
        }
        EXPECT_EQ(taken, batches);
        handover.stop_recording();
        finder_thread.join();
    }
}

// While the queue is full, the finder writes the lines of the batches with text space from their
// back as the recorder writes them from their front: the lines come out as one thread writing
// them alone would give them.
TEST(BatchHandover, TheFinderAndTheRecorderShareTheLinesOfAFullQueue)
{
    const std::vector<std::string> expected = batches_written_alone(batches_ahead);
    prime_finder finder({2, 3}, 5, last_candidate);
    batch_handover handover;
    for (std::size_t batch = 0; batch < batches_ahead; ++batch) {
        ASSERT_TRUE(handover.hand_over(finder.find_next_batch({})));
    }
    std::thread helper([&] { handover.hand_over(finder.find_next_batch({})); });
    for (std::size_t batch = 0; batch < batches_ahead; ++batch) {
        const found_batch* const taken = handover.take_batch();
        ASSERT_NE(taken, nullptr);
        EXPECT_EQ(save_file_lines(*taken), expected[batch]);
        handover.give_back_space();
    }
    handover.stop_recording();
    helper.join();
}
