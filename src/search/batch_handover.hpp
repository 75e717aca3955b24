#pragma once

#include "found_batch.hpp"

#include <array>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

// Batches found but not yet recorded, the one being recorded included: the finder stays at
// most this far ahead. A write that stalls in the kernel for a few milliseconds, as writing
// gigabytes now and then does, then does not stop the finder.
inline constexpr std::size_t batches_ahead = 16;

// The most batches the recorder takes at a time, to write their lines in one call. A write call
// costs the kernel about as much as copying a hundred kilobytes: writing a run's file three
// batches a call takes it about a quarter less time than a batch a call (bench/writing_floor).
inline constexpr std::size_t batches_a_write = 3;

// Batches at the front of the queue that hold text space: those being recorded, as many again
// whose lines are ready for the next write, and the few the text thread is woken for. The
// waiting batches are then only bits, and the text space stays in the processor's cache.
inline constexpr std::size_t batches_with_text = 2 * batches_a_write + 3;

// The text thread is woken once this many batches with text space wait for their lines, and the
// finder, kept waiting by a full queue, once the queue is down to half: each then works through
// several batches a wake-up. Woken for every batch, each slept and woke 8,000 times in a run to
// 4294967295, which cost more processor time than the lines themselves.
inline constexpr std::size_t text_batches_a_wake_up = 3;
inline constexpr std::size_t finder_woken_at = batches_ahead / 2;

// Where the finder's thread hands its batches to the recorder's: a queue, so that the finder
// stays ahead, and the space of recorded batches, handed back for reuse. The text space goes with
// the batches at the front of the queue. Their chunks' lines are written by a thread of their own,
// the text thread, from the front of the first batch with text space and chunks left, so that the
// recorder's thread does nothing but record; by the finder too, while the queue is full, from the
// back of that batch; and by the recorder only when the batch it is to record still has chunks
// left, as it has when there is no text thread.
//
// Each thread sleeps only when it has nothing to do, and is woken only by what gives it something:
// the recorder by a batch, the text thread by a few batches with text space, the finder by room for
// half the queue; the end of the search or of the recording wakes each.
//
// The finder's thread:
//     while (more to find) {
//         if (!handover.hand_over(finder.find_next_batch(handover.take_spare_space()))) return;
//     }
//     handover.finish_search();  // or finish_search(failure) when finding failed
// The text thread:
//     while (handover.write_next_lines()) {}
// The recorder's thread:
//     while (!(batches = handover.take_batches()).empty()) { record batches; handover.give_back_space(); }
//     handover.stop_recording();  // however the recording ends, before the other threads are joined
class batch_handover {
public:
    batch_handover();

    // The finder's side. Lays out the lines of batch and queues it, none of them written; while the
    // queue is full, writes the lines of chunks of the batches with text space, then waits. False
    // once the recorder has stopped.
    bool hand_over(found_batch batch);
    // Space of a recorded batch, without text space, or an empty batch.
    found_batch take_spare_space();
    // The finder has classified its last candidate, or failed with failure.
    void finish_search(std::exception_ptr failure = nullptr);

    // The text thread's side. Waits for a batch with text space and chunks left and writes their
    // lines, front to back. False once no lines are left to write: the recorder has stopped, or
    // the search is done and every chunk is taken.
    bool write_next_lines();

    // The recorder's side. Waits for the next batch and returns it once every chunk's lines are
    // written into its text, writing those left itself, with the batches after it whose lines are
    // all written, up to batches_a_write; they stay in the queue until given back. Nothing once
    // the search is done. Raises what stopped the finder, if anything did.
    std::span<const found_batch* const> take_batches();
    // The taken batches are recorded: their space goes back for reuse, their text space to the
    // next batches.
    void give_back_space();
    // Tells the finder and the text thread to stop, whether or not they are done.
    void stop_recording();

private:
    // A batch in the queue and how far the writing of its lines has gone: chunks front to back are
    // left, and writers threads write one each.
    struct waiting_batch {
        found_batch batch;
        std::size_t front = 0;
        std::size_t back = 0;
        unsigned writers = 0;
    };

    waiting_batch* batch_with_lines_left();
    bool lines_left() const;
    static bool lines_written(const waiting_batch& waiting);
    std::size_t text_batches_pending() const;
    void hand_out_text_space();
    void write_chunk(std::unique_lock<std::mutex>& guard, waiting_batch& waiting, std::size_t chunk);

    std::mutex lock_;
    std::condition_variable batch_written_; // the recorder waits: a whole batch, or the search's end
    std::condition_variable lines_wanted_;  // the text thread waits: a batch with text space
    std::condition_variable room_made_;     // the finder waits: room in the queue, or lines to write
    std::deque<waiting_batch> ready_;       // the front one is being recorded once taken
    std::array<const found_batch*, batches_a_write> taken_{};
    std::size_t taken_count_ = 0;
    std::vector<found_batch> spare_space_;
    std::vector<std::unique_ptr<char[]>> free_text_;
    bool search_done_ = false;
    bool recording_stopped_ = false;
    std::exception_ptr finder_failure_;
};
