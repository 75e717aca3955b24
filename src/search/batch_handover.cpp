#include "batch_handover.hpp"

#include <algorithm>

// One lock guards the queue and every waiting batch's front, back and writers; the chunks' lines
// themselves are written without it, each by the one thread that took it. The deque keeps its
// elements in place as batches come and go at its ends, and the recorder gives a batch back only
// once no thread writes lines there. Only the first batches_with_text batches of the queue ever
// hold text space. The batches taken are the first ones of the queue, in order.

batch_handover::batch_handover()
{
    for (std::size_t space = 0; space < batches_with_text; ++space) {
        free_text_.push_back(make_text_space());
    }
}

batch_handover::waiting_batch* batch_handover::batch_with_lines_left()
{
    for (waiting_batch& waiting : ready_) {
        if (waiting.batch.text.space && waiting.front < waiting.back) {
            return &waiting;
        }
    }
    return nullptr;
}

std::size_t batch_handover::text_batches_pending() const
{
    return static_cast<std::size_t>(std::count_if(ready_.begin(), ready_.end(), [](const waiting_batch& waiting) {
        return waiting.batch.text.space && waiting.front < waiting.back;
    }));
}

bool batch_handover::lines_written(const waiting_batch& waiting)
{
    return waiting.batch.text.space && waiting.front == waiting.back && waiting.writers == 0;
}

bool batch_handover::lines_left() const
{
    return std::any_of(ready_.begin(), ready_.end(),
                       [](const waiting_batch& waiting) { return waiting.front < waiting.back; });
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

void batch_handover::write_chunk(std::unique_lock<std::mutex>& guard, waiting_batch& waiting, std::size_t chunk)
{
    ++waiting.writers;
    guard.unlock();
    write_chunk_lines(waiting.batch, chunk);
    guard.lock();
    // The recorder waits for the front batch's last writer.
    if (--waiting.writers == 0 && waiting.front == waiting.back && &waiting == &ready_.front()) {
        batch_written_.notify_one();
    }
}

bool batch_handover::hand_over(found_batch batch)
{
    lay_out_lines(batch);
    std::unique_lock guard(lock_);
    while (!recording_stopped_ && ready_.size() >= batches_ahead) {
        waiting_batch* const helped = batch_with_lines_left();
        if (helped == nullptr) {
            room_made_.wait(guard);
            continue;
        }
        write_chunk(guard, *helped, --helped->back);
    }
    if (recording_stopped_) {
        return false;
    }
    const std::size_t chunks = chunk_count(batch);
    ready_.push_back({std::move(batch), 0, chunks, 0});
    hand_out_text_space();
    if (ready_.size() == 1) {
        batch_written_.notify_one();
    }
    if (text_batches_pending() >= text_batches_a_wake_up) {
        lines_wanted_.notify_one();
    }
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
    batch_written_.notify_one();
    lines_wanted_.notify_one();
}

bool batch_handover::write_next_lines()
{
    std::unique_lock guard(lock_);
    lines_wanted_.wait(guard, [&] {
        return recording_stopped_ || batch_with_lines_left() != nullptr || (search_done_ && !lines_left());
    });
    if (recording_stopped_) {
        return false;
    }
    waiting_batch* const written = batch_with_lines_left();
    if (written == nullptr) {
        return false;
    }
    while (written->front < written->back && !recording_stopped_) {
        write_chunk(guard, *written, written->front++);
    }
    return true;
}

std::span<const found_batch* const> batch_handover::take_batches()
{
    std::unique_lock guard(lock_);
    batch_written_.wait(guard, [&] { return !ready_.empty() || search_done_; });
    if (ready_.empty()) {
        if (finder_failure_) {
            std::rethrow_exception(finder_failure_);
        }
        return {};
    }
    waiting_batch& first = ready_.front();
    // Lines the text thread has not reached yet: written here rather than waited for.
    while (first.front < first.back) {
        write_chunk(guard, first, first.front++);
    }
    batch_written_.wait(guard, [&] { return first.writers == 0; });
    taken_count_ = 0;
    taken_[taken_count_++] = &first.batch;
    // The batches after it only when nothing is left to write there: never a wait for more.
    while (taken_count_ < batches_a_write && taken_count_ < ready_.size() && lines_written(ready_[taken_count_])) {
        taken_[taken_count_] = &ready_[taken_count_].batch;
        ++taken_count_;
    }
    return {taken_.data(), taken_count_};
}

void batch_handover::give_back_space()
{
    const std::lock_guard guard(lock_);
    for (; taken_count_ > 0; --taken_count_) {
        free_text_.push_back(std::move(ready_.front().batch.text.space));
        spare_space_.push_back(std::move(ready_.front().batch));
        ready_.pop_front();
    }
    hand_out_text_space();
    if (ready_.size() <= finder_woken_at) {
        room_made_.notify_one();
    }
    // Once the search is done, no more batches come to make up a few: and the text thread is to
    // end once every chunk is taken.
    if (search_done_ || text_batches_pending() >= text_batches_a_wake_up) {
        lines_wanted_.notify_one();
    }
}

void batch_handover::stop_recording()
{
    const std::lock_guard guard(lock_);
    recording_stopped_ = true;
    room_made_.notify_one();
    lines_wanted_.notify_one();
}
