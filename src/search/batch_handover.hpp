#pragma once

#include "prime_finder.hpp"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <vector>

// Where the finder's thread hands its batches to the recorder's: a queue, so that the finder
// stays ahead, and the space of recorded batches, handed back for reuse. The batches' scanning
// goes to whichever thread is idle: the recorder scans the batch it records from the front, and
// the finder, while the queue is full, scans the waiting batches from the back.

// Batches found but not yet recorded, the one being recorded included: the finder stays at
// most this far ahead. A write that stalls in the kernel for a few milliseconds, as writing
// gigabytes now and then does, then does not stop the finder; each batch holds about 1 MB.
inline constexpr std::size_t batches_ahead = 16;

struct batch_handover {
    std::mutex lock;
    std::condition_variable changed;
    std::deque<found_batch> ready;          // the front one is being recorded once taken
    std::vector<found_batch> spare_space;   // recorded batches' space
    bool search_done = false;
    bool recording_stopped = false;         // the recorder ends early: the finder must stop
    std::exception_ptr finder_failure;      // what stopped the finder, to be raised by the recorder
};

// The finder's side. While the queue is full, scans chunks of the waiting batches, then waits;
// false once the recorder has stopped.
bool hand_over(batch_handover& handover, found_batch batch);
// Space of a recorded batch, or an empty batch.
found_batch take_spare_space(batch_handover& handover);
// The finder has classified its last candidate, or failed with failure.
void finish_search(batch_handover& handover, std::exception_ptr failure = nullptr);

// The recorder's side. Waits for the next batch, which stays in the queue until it is recorded;
// nothing once the search is done. Raises what stopped the finder, if anything did.
found_batch* take_batch(batch_handover& handover);
// Scans the taken batch's chunks that the finder has not taken, and waits for those it has.
void scan_taken_batch(batch_handover& handover, found_batch& batch);
// The taken batch is recorded: its space goes back for reuse.
void give_back_space(batch_handover& handover);
// Tells the finder to stop, whether or not it is done.
void stop_recording(batch_handover& handover);
