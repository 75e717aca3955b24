#include "search/batch_handover.hpp"

#include "search/prime_finder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <span>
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
            for (auto taken_now = handover.take_batches(); !taken_now.empty(); taken_now = handover.take_batches()) {
                for (const found_batch* const batch : taken_now) {
                    ASSERT_LT(taken, batches);
                    EXPECT_EQ(save_file_lines(*batch), expected[taken]);
                    ++taken;
                }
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
TEST(BatchHandover, TheLinesOfAFullQueueComeOutAsOneThreadAloneWritesThem)
{
    const std::vector<std::string> expected = batches_written_alone(batches_ahead);
    prime_finder finder({2, 3}, 5, last_candidate);
    batch_handover handover;
    for (std::size_t batch = 0; batch < batches_ahead; ++batch) {
        ASSERT_TRUE(handover.hand_over(finder.find_next_batch({})));
    }
    std::thread helper([&] { handover.hand_over(finder.find_next_batch({})); });
    for (std::size_t taken = 0; taken < batches_ahead;) {
        const std::span<const found_batch* const> taken_now = handover.take_batches();
        ASSERT_FALSE(taken_now.empty());
        for (const found_batch* const batch : taken_now) {
            ASSERT_LT(taken, batches_ahead);
            EXPECT_EQ(save_file_lines(*batch), expected[taken]);
            ++taken;
        }
        handover.give_back_space();
    }
    handover.stop_recording();
    helper.join();
}

// The finder, kept waiting by a full queue, writes the lines of the batches at its front before the
// recorder takes any of them. The two batches with text space are handed over with space of the
// test's own, read once the finder's thread has stopped; it is given longer each time, until it
// has had the time to write them many times over.
TEST(BatchHandover, TheFinderWritesTheLinesOfTheFrontBatchesWhileTheQueueIsFull)
{
    const std::vector<std::string> expected = batches_written_alone(batches_with_text);
    for (const int wait_milliseconds : {10, 100, 1000, 10000}) {
        prime_finder finder({2, 3}, 5, last_candidate);
        batch_handover handover;
        std::vector<const char*> front_text;
        for (std::size_t place = 0; place < batches_ahead; ++place) {
            found_batch batch = finder.find_next_batch({});
            if (place < batches_with_text) {
                batch.text.space = make_text_space();
                std::fill_n(batch.text.space.get(), expected[place].size(), '\0');
                front_text.push_back(batch.text.space.get());
            }
            ASSERT_TRUE(handover.hand_over(std::move(batch)));
        }
        std::thread helper([&] { handover.hand_over(finder.find_next_batch({})); });
        std::this_thread::sleep_for(std::chrono::milliseconds(wait_milliseconds));
        handover.stop_recording();
        helper.join();
        bool all_written = true;
        for (std::size_t place = 0; place < batches_with_text; ++place) {
            all_written = all_written && std::string_view(front_text[place], expected[place].size()) == expected[place];
        }
        if (all_written) {
            return;
        }
    }
    ADD_FAILURE() << "the finder wrote none or only some of the lines of the batches at the front of a full queue";
}

// Once the lines of the batches at the front are written, the recorder takes as many as one write
// takes. The finder, kept waiting by a full queue, writes them; it is given longer each time.
TEST(BatchHandover, TheRecorderTakesTheWrittenBatchesAtTheFrontUpToAWrite)
{
    for (const int wait_milliseconds : {10, 100, 1000, 10000}) {
        prime_finder finder({2, 3}, 5, last_candidate);
        batch_handover handover;
        for (std::size_t place = 0; place < batches_ahead; ++place) {
            ASSERT_TRUE(handover.hand_over(finder.find_next_batch({})));
        }
        std::thread helper([&] { handover.hand_over(finder.find_next_batch({})); });
        std::this_thread::sleep_for(std::chrono::milliseconds(wait_milliseconds));
        const std::size_t taken = handover.take_batches().size();
        handover.stop_recording();
        helper.join();
        ASSERT_GE(taken, 1u);
        ASSERT_LE(taken, batches_a_write);
        if (taken == batches_a_write) {
            return;
        }
    }
    ADD_FAILURE() << "the recorder never took more than one batch whose lines were written";
}

// While the next batch still has lines to write, the recorder takes the first alone rather than
// wait.
TEST(BatchHandover, WithoutTheLinesOfTheNextBatchWrittenTheRecorderTakesTheFirstAlone)
{
    prime_finder finder({2, 3}, 5, last_candidate);
    batch_handover handover;
    for (std::size_t place = 0; place < batches_a_write; ++place) {
        ASSERT_TRUE(handover.hand_over(finder.find_next_batch({})));
    }
    EXPECT_EQ(handover.take_batches().size(), 1u);
    handover.give_back_space();
    handover.stop_recording();
}

// With a text thread writing the lines, the recorder takes every batch in the order found with
// the lines one thread alone writes, whether the search leaves fewer batches than wake the text
// thread or many more than the queue holds; the text thread ends on its own once the search is
// done and every chunk is taken.
TEST(BatchHandover, WithATextThreadEveryBatchComesInOrderWithTheLinesOneThreadAloneWrites)
{
    const std::vector<std::string> expected = batches_written_alone(2 * batches_ahead + 3);
    for (const std::size_t batches : {std::size_t{1}, std::size_t{2}, text_batches_a_wake_up, batches_with_text + 1,
                                      batches_ahead, 2 * batches_ahead + 3}) {
        SCOPED_TRACE(std::to_string(batches) + " batches");
        batch_handover handover;
        std::thread finder_thread([&] {
            prime_finder finder({2, 3}, 5, last_candidate);
            for (std::size_t found = 0; found < batches; ++found) {
                if (!handover.hand_over(finder.find_next_batch(handover.take_spare_space()))) {
                    break;
                }
            }
            handover.finish_search();
        });
        std::thread text_thread([&] {
            while (handover.write_next_lines()) {
            }
        });
        std::size_t taken = 0;
        for (auto taken_now = handover.take_batches(); !taken_now.empty(); taken_now = handover.take_batches()) {
            EXPECT_LE(taken_now.size(), batches_a_write);
            for (const found_batch* const batch : taken_now) {
                ASSERT_LT(taken, batches);
                EXPECT_EQ(save_file_lines(*batch), expected[taken]);
                ++taken;
            }
            handover.give_back_space();
        }
        EXPECT_EQ(taken, batches);
        text_thread.join();
        handover.stop_recording();
        finder_thread.join();
    }
}

// A recording that stops early stops the finder and the text thread, wherever they are.
TEST(BatchHandover, AStoppedRecordingEndsTheFinderAndTheTextThread)
{
    for (const std::size_t recorded : {std::size_t{0}, std::size_t{1}, batches_with_text, batches_ahead + 1}) {
        SCOPED_TRACE(std::to_string(recorded) + " batches recorded");
        batch_handover handover;
        std::thread finder_thread([&] {
            prime_finder finder({2, 3}, 5, last_candidate);
            while (!finder.done() && handover.hand_over(finder.find_next_batch(handover.take_spare_space()))) {
            }
            handover.finish_search();
        });
        std::thread text_thread([&] {
            while (handover.write_next_lines()) {
            }
        });
        for (std::size_t taken = 0; taken < recorded;) {
            const std::span<const found_batch* const> taken_now = handover.take_batches();
            ASSERT_FALSE(taken_now.empty());
            taken += taken_now.size();
            handover.give_back_space();
        }
        handover.stop_recording();
        text_thread.join();
        finder_thread.join();
    }
}
