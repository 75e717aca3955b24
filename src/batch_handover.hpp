#pragma once

#include "prime_finder.hpp"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// Where the finder's thread hands its batches to the recorder's: a short queue, so that the
// finder stays a little ahead, and the space of recorded batches, handed back for reuse.

struct batch_handover {
    std::mutex lock;
    std::condition_variable changed;
    std::deque<found_batch> ready;
    std::vector<std::unique_ptr<std::uint32_t[]>> spare_space; // recorded batches' space
    bool search_done = false;
    bool recording_stopped = false;         // the recorder ends early: the finder must stop
    std::exception_ptr finder_failure;      // what stopped the finder, to be raised by the recorder
};

// The finder's side. Waits while the queue is full; false once the recorder has stopped.
bool hand_over(batch_handover& handover, found_batch batch);
// Space of a recorded batch, if there is one.
std::unique_ptr<std::uint32_t[]> take_spare_space(batch_handover& handover);
// The finder has classified its last candidate, or failed with failure.
void finish_search(batch_handover& handover, std::exception_ptr failure = nullptr);

// The recorder's side. Waits for the next batch; nothing once the search is done. Raises what
// stopped the finder, if anything did.
std::optional<found_batch> take_batch(batch_handover& handover);
void give_back_space(batch_handover& handover, std::unique_ptr<std::uint32_t[]> space);
// Tells the finder to stop, whether or not it is done.
void stop_recording(batch_handover& handover);
