#pragma once

#include "prime_finder.hpp"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <vector>

// Batches found but not yet recorded, the one being recorded included: the finder stays at
// most this far ahead. A write that stalls in the kernel for a few milliseconds, as writing
// gigabytes now and then does, then does not stop the finder.
inline constexpr std::size_t batches_ahead = 16;

// Where the finder's thread hands its batches to the recorder's: a queue, so that the finder
// stays ahead, and the space of recorded batches, handed back for reuse. A batch's chunks are
// scanned into numbers by whichever thread is idle: the recorder from the front of the batch it
// records, the finder, while the queue is full, from the back of the waiting ones.
//
// The finder's thread:
//     while (more to find) {
//         if (!handover.hand_over(find_next_batch(finder, handover.take_spare_space()))) return;
//     }
//     handover.finish_search();  // or finish_search(failure) when finding failed
// The recorder's thread:
//     while (const found_batch* batch = handover.take_batch()) { record *batch; handover.give_back_space(); }
//     handover.stop_recording();  // however the recording ends, before the finder's thread is joined
class batch_handover {
public:
    // The finder's side. Queues batch, its chunks not yet scanned; while the queue is full, scans
    // chunks of the waiting batches, then waits. False once the recorder has stopped.
    bool hand_over(found_batch batch);
    // Space of a recorded batch, or an empty batch.
    found_batch take_spare_space();
    // The finder has classified its last candidate, or failed with failure.
    void finish_search(std::exception_ptr failure = nullptr);

    // The recorder's side. Waits for the next batch and returns it once every chunk is scanned;
    // it stays in the queue until given back. Nothing once the search is done. Raises what
    // stopped the finder, if anything did.
    const found_batch* take_batch();
    // The taken batch is recorded: its space goes back for reuse.
    void give_back_space();
    // Tells the finder to stop, whether or not it is done.
    void stop_recording();

    // Chunks of the waiting batches that no thread has started to scan.
    std::size_t chunks_left_to_scan();

private:
    // A batch in the queue and how far its scanning has gone: chunks front to back are left.
    struct waiting_batch {
        found_batch batch;
        std::size_t front = 0;
        std::size_t back = 0;
        bool helper_scanning = false; // the finder scans one of its chunks
    };

    waiting_batch* batch_to_help();

    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<waiting_batch> ready_; // the front one is being recorded once taken
    std::vector<found_batch> spare_space_;
    bool search_done_ = false;
    bool recording_stopped_ = false;
    std::exception_ptr finder_failure_;
};
