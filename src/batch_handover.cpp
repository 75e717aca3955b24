/*
 * Passes batches between two threads through a short queue, and spare buffers back the other way.
 * One lock guards all the shared state and one condition variable serves both waits, so each
 * change that can end a wait notifies it.
 */
#include "batch_handover.hpp"

namespace {

// Batches found but not yet recorded: the finder stays at most this far ahead.
constexpr std::size_t batches_ahead = 2;

} // namespace

bool hand_over(batch_handover& handover, found_batch batch)
{
    std::unique_lock guard(handover.lock);
    handover.changed.wait(guard, [&] { return handover.ready.size() < batches_ahead || handover.recording_stopped; });
    // Tested even when there is room: once recording has stopped, the batch is dropped instead of
    // queued.
    if (handover.recording_stopped) {
        return false;
    }
    handover.ready.push_back(std::move(batch));
    handover.changed.notify_all();
    return true;
}

std::unique_ptr<std::uint32_t[]> take_spare_space(batch_handover& handover)
{
    const std::lock_guard guard(handover.lock);
    if (handover.spare_space.empty()) {
        return nullptr;
    }
    std::unique_ptr<std::uint32_t[]> space = std::move(handover.spare_space.back());
    handover.spare_space.pop_back();
    return space;
}

void finish_search(batch_handover& handover, std::exception_ptr failure)
{
    // Both fields change under one lock, so take_batch cannot see the search done without its
    // failure.
    const std::lock_guard guard(handover.lock);
    handover.search_done = true;
    handover.finder_failure = std::move(failure);
    handover.changed.notify_all();
}

std::optional<found_batch> take_batch(batch_handover& handover)
{
    std::unique_lock guard(handover.lock);
    handover.changed.wait(guard, [&] { return !handover.ready.empty() || handover.search_done; });
    // Queued batches come first: with one left when the search ends, this call returns it and the
    // next raises the failure or returns nothing.
    if (handover.ready.empty()) {
        if (handover.finder_failure) {
            std::rethrow_exception(handover.finder_failure);
        }
        return std::nullopt;
    }
    found_batch batch = std::move(handover.ready.front());
    handover.ready.pop_front();
    handover.changed.notify_all();
    return batch;
}

void give_back_space(batch_handover& handover, std::unique_ptr<std::uint32_t[]> space)
{
    const std::lock_guard guard(handover.lock);
    // No notification: neither wait depends on spare space.
    handover.spare_space.push_back(std::move(space));
}

void stop_recording(batch_handover& handover)
{
    const std::lock_guard guard(handover.lock);
    handover.recording_stopped = true;
    handover.changed.notify_all();
}
