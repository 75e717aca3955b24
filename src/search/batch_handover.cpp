#include "batch_handover.hpp"

namespace {

// A waiting batch with chunks left to scan, the nearest to being recorded first.
found_batch* batch_to_help(batch_handover& handover)
{
    for (found_batch& batch : handover.ready) {
        if (batch.front < batch.back) {
            return &batch;
        }
    }
    return nullptr;
}

} // namespace

bool hand_over(batch_handover& handover, found_batch batch)
{
    std::unique_lock guard(handover.lock);
    while (!handover.recording_stopped && handover.ready.size() >= batches_ahead) {
        found_batch* const helped = batch_to_help(handover);
        if (helped == nullptr) {
            handover.changed.wait(guard);
            continue;
        }
        // The deque keeps its elements in place as batches come and go at its ends, and the
        // recorder gives a batch back only once helper_scanning is clear.
        const std::size_t chunk = --helped->back;
        helped->helper_scanning = true;
        guard.unlock();
        scan_chunk(*helped, chunk);
        guard.lock();
        helped->helper_scanning = false;
        handover.changed.notify_all();
    }
    if (handover.recording_stopped) {
        return false;
    }
    handover.ready.push_back(std::move(batch));
    handover.changed.notify_all();
    return true;
}

found_batch take_spare_space(batch_handover& handover)
{
    const std::lock_guard guard(handover.lock);
    if (handover.spare_space.empty()) {
        return {};
    }
    found_batch space = std::move(handover.spare_space.back());
    handover.spare_space.pop_back();
    return space;
}

void finish_search(batch_handover& handover, std::exception_ptr failure)
{
    const std::lock_guard guard(handover.lock);
    handover.search_done = true;
    handover.finder_failure = std::move(failure);
    handover.changed.notify_all();
}

found_batch* take_batch(batch_handover& handover)
{
    std::unique_lock guard(handover.lock);
    handover.changed.wait(guard, [&] { return !handover.ready.empty() || handover.search_done; });
    if (handover.ready.empty()) {
        if (handover.finder_failure) {
            std::rethrow_exception(handover.finder_failure);
        }
        return nullptr;
    }
    return &handover.ready.front();
}

void scan_taken_batch(batch_handover& handover, found_batch& batch)
{
    std::unique_lock guard(handover.lock);
    while (batch.front < batch.back) {
        const std::size_t chunk = batch.front++;
        guard.unlock();
        scan_chunk(batch, chunk);
        guard.lock();
    }
    handover.changed.wait(guard, [&] { return !batch.helper_scanning; });
}

void give_back_space(batch_handover& handover)
{
    const std::lock_guard guard(handover.lock);
    handover.spare_space.push_back(std::move(handover.ready.front()));
    handover.ready.pop_front();
    handover.changed.notify_all();
}

void stop_recording(batch_handover& handover)
{
    const std::lock_guard guard(handover.lock);
    handover.recording_stopped = true;
    handover.changed.notify_all();
}
