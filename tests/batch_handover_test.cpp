#include "search/batch_handover.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::uint64_t last_candidate = 10'000'000;

// The lines of the first count batches from a fresh start, each scanned by one thread alone.
std::vector<std::string> batches_scanned_alone(std::size_t count)
{
    prime_finder finder = start_finder({2, 3}, 5, last_candidate);
    std::vector<std::string> batches;
    found_batch batch;
    batch.text = make_batch_text();
    while (batches.size() < count) {
        batch = find_next_batch(finder, std::move(batch));
        for (std::size_t chunk = 0; chunk < chunk_count(batch); ++chunk) {
            scan_chunk(batch, chunk);
        }
        batches.emplace_back(batch_text(batch));
    }
    return batches;
}

} // namespace

// The recorder takes every batch in the order found, scanned whole, then nothing once the
// search is done; what stopped the finder reaches the recorder after the batches before it.
TEST(BatchHandover, TheRecorderTakesEveryBatchInOrderThenWhatStoppedTheFinder)
{
    for (const bool finder_fails : {false, true}) {
        SCOPED_TRACE(finder_fails ? "the finder fails" : "the finder is done");
        constexpr std::size_t batches = 2 * batches_ahead + 3;
        const std::vector<std::string> expected = batches_scanned_alone(batches);
        batch_handover handover;
        std::thread finder_thread([&] {
            prime_finder finder = start_finder({2, 3}, 5, last_candidate);
            for (std::size_t found = 0; found < batches; ++found) {
                if (!handover.hand_over(find_next_batch(finder, handover.take_spare_space()))) {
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
                EXPECT_EQ(batch_text(*batch), expected[taken]);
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

// While the recorder is busy, the finder scans the batches with text space in the full queue, from
// their back: the lines come out as one thread scanning them alone would give them.
TEST(BatchHandover, TheFinderScansTheBatchesWithTextSpaceInAFullQueue)
{
    const std::vector<std::string> expected = batches_scanned_alone(batches_ahead);
    prime_finder finder = start_finder({2, 3}, 5, last_candidate);
    batch_handover handover;
    for (std::size_t batch = 0; batch < batches_ahead; ++batch) {
        ASSERT_TRUE(handover.hand_over(find_next_batch(finder, {})));
    }
    ASSERT_GT(handover.chunks_left_to_scan(), 0u);
    std::thread helper([&] { handover.hand_over(find_next_batch(finder, {})); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (handover.chunks_left_to_scan() > 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    EXPECT_EQ(handover.chunks_left_to_scan(), 0u) << "the finder left chunks of the full queue unscanned";
    for (std::size_t batch = 0; batch < batches_ahead; ++batch) {
        const found_batch* const taken = handover.take_batch();
        ASSERT_NE(taken, nullptr);
        EXPECT_EQ(batch_text(*taken), expected[batch]);
        handover.give_back_space();
    }
    handover.stop_recording();
    helper.join();
}
