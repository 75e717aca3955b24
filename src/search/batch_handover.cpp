#include "batch_handover.hpp"

#include <algorithm>

// One lock guards the queue and every waiting batch's front, back and helper_writing; the
// chunks' lines themselves are written without it, each by the one thread that took it. The deque keeps
// its elements in place as batches come and go at its ends, and the recorder gives a batch back
// only once the finder has finished the chunk it was writing there. Only the first
// batches_with_text batches of the queue ever hold text space.

batch_handover::batch_handover()
{
    for (std::size_t space = 0; space < batches_with_text; ++space) {
        free_text_.push_back(make_text_space());
    }
}

batch_handover::waiting_batch* batch_handover::batch_to_help()
{
    for (waiting_batch& waiting : ready_) {
        if (waiting.batch.text.space && waiting.front < waiting.back) {
            return &waiting;
        }
    }
    return nullptr;
}

void batch_handover::hand_out_text_space()
{
    for (std::size_t place = 0; place < std::min(ready_.size(), batches_with_text) && !free_text_.empty(); ++place) {
        if (!ready_[place].batch.text.space) {
            ready_[place].batch.text.space = std::move(free_text_.back());
            free_text_.pop_back();
        }
    }
}

bool batch_handover::hand_over(found_batch batch)
{
    lay_out_lines(batch);
    std::unique_lock guard(lock_);
    while (!recording_stopped_ && ready_.size() >= batches_ahead) {
        waiting_batch* const helped = batch_to_help();
        if (helped == nullptr) {
            changed_.wait(guard);
            continue;
        }
        const std::size_t chunk = --helped->back;
        helped->helper_writing = true;
        guard.unlock();
        write_chunk_lines(helped->batch, chunk);
        guard.lock();
        helped->helper_writing = false;
        changed_.notify_all();
    }
    if (recording_stopped_) {
        return false;
    }
    const std::size_t chunks = chunk_count(batch);
    ready_.push_back({std::move(batch), 0, chunks, false});
    hand_out_text_space();
    changed_.notify_all();
    return true;
}

found_batch batch_handover::take_spare_space()
{
    const std::lock_guard guard(lock_);
    if (spare_space_.empty()) {
        return {};
    }
    found_batch space = std::move(spare_space_.back());
    spare_space_.pop_back();
    return space;
}

void batch_handover::finish_search(std::exception_ptr failure)
{
    const std::lock_guard guard(lock_);
    search_done_ = true;
    finder_failure_ = std::move(failure);
    changed_.notify_all();
}

const found_batch* batch_handover::take_batch()
{
    std::unique_lock guard(lock_);
    changed_.wait(guard, [&] { return !ready_.empty() || search_done_; });
    if (ready_.empty()) {
        if (finder_failure_) {
            std::rethrow_exception(finder_failure_);
        }
        return nullptr;
    }
    waiting_batch& taken = ready_.front();
    while (taken.front < taken.back) {
        const std::size_t chunk = taken.front++;
        guard.unlock();
        write_chunk_lines(taken.batch, chunk);
        guard.lock();
    }
    changed_.wait(guard, [&] { return !taken.helper_writing; });
    return &taken.batch;
}

void batch_handover::give_back_space()
{
    const std::lock_guard guard(lock_);
    free_text_.push_back(std::move(ready_.front().batch.text.space));
    spare_space_.push_back(std::move(ready_.front().batch));
    ready_.pop_front();
    hand_out_text_space();
    changed_.notify_all();
}

void batch_handover::stop_recording()
{
    const std::lock_guard guard(lock_);
    recording_stopped_ = true;
    changed_.notify_all();
}
