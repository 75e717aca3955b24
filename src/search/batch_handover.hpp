#pragma once

#include "found_batch.hpp"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

// Batches found but not yet recorded, the one being recorded included: the finder stays at
// most this far ahead. A write that stalls in the kernel for a few milliseconds, as writing
// gigabytes now and then does, then does not stop the finder.
inline constexpr std::size_t batches_ahead = 16;

// Batches at the front of the queue that hold text space: the one being recorded, and the next,
// whose lines the finder writes while the recorder writes the last ones to the file. The waiting
// batches are then only bits, and the text space stays in the processor's cache.
inline constexpr std::size_t batches_with_text = 2;

// Where the finder's thread hands its batches to the recorder's: a queue, so that the finder
// stays ahead, and the space of recorded batches, handed back for reuse. The text space goes with
// the batches at the front of the queue; their chunks' lines are written by whichever thread
// is idle: the recorder from the front of the batch it records, the finder, while the queue is
// full, from the back of the first batch with text space and chunks left.
//
// The finder's thread:
//     while (more to find) {
//         if (!handover.hand_over(finder.find_next_batch(handover.take_spare_space()))) return;
//     }
//     handover.finish_search();  // or finish_search(failure) when finding failed
// The recorder's thread:
//     while (const found_batch* batch = handover.take_batch()) { record *batch; handover.give_back_space(); }
//     handover.stop_recording();  // however the recording ends, before the finder's thread is joined
class batch_handover {
public:
    batch_handover();

    // The finder's side. Lays out the lines of batch and queues it, none of them written; while the
    // queue is full, writes the lines of chunks of the batches with text space, then waits. False once the recorder has stopped.
    bool hand_over(found_batch batch);
    // Space of a recorded batch, without text space, or an empty batch.
    found_batch take_spare_space();
    // The finder has classified its last candidate, or failed with failure.
    void finish_search(std::exception_ptr failure = nullptr);

    // The recorder's side. Waits for the next batch and returns it once every chunk's lines are
    // written into its text; it stays in the queue until given back. Nothing once the search is done.
    // Raises what stopped the finder, if anything did.
    const found_batch* take_batch();
    // The taken batch is recorded: its space goes back for reuse, its text space to the next batch.
    void give_back_space();
    // Tells the finder to stop, whether or not it is done.
    void stop_recording();

private:
    // A batch in the queue and how far the writing of its lines has gone: chunks front to back are left.
    struct waiting_batch {
        found_batch batch;
        std::size_t front = 0;
        std::size_t back = 0;
        bool helper_writing = false; // the finder writes the lines of one of its chunks
    };

    waiting_batch* batch_to_help();
    void hand_out_text_space();

    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<waiting_batch> ready_; // the front one is being recorded once taken
    std::vector<found_batch> spare_space_;
    std::vector<std::unique_ptr<char[]>> free_text_;
    bool search_done_ = false;
    bool recording_stopped_ = false;
    std::exception_ptr finder_failure_;
};
