/*
 * Passes frames and page submissions between the threads of a capture and tells one capture from
 * the next by generation number. Writers change a slot under its lock and wake the waiters after
 * releasing it, so a woken thread does not run straight into a held lock. A poisoned slot is
 * neither written nor read. The generation counters are plain atomics and need no lock.
 */
#include "capture/session.hpp"

namespace capture {

// The answer can be out of date as soon as it is returned, since another thread may end the
// capture right after.
bool is_capture_generation_current(const CaptureState& state, std::uint64_t generation) {
    return state.active.load() && state.generation.load() == generation;
}

bool is_capture_generation_current(const CaptureState* state, std::uint64_t generation) {
    return state != nullptr && is_capture_generation_current(*state, generation);
}

void store_capture_frame(CaptureFrameSlot& slot, FrameContent content) {
    {
        auto guard = slot.content.lock();
        if (guard.poisoned()) return;  // waiters end by their own time-out
        *guard = std::move(content);
    }
    slot.content.notify_all();
}

void store_preview_path(CaptureFrameSlot& slot, std::string path) {
    auto guard = slot.content.lock();
    if (guard.poisoned()) return;
    if (auto* ready = std::get_if<FrameReady>(&*guard)) ready->preview_path = std::move(path);
}

void publish_ui_submission(CaptureState& state, std::uint64_t generation,
                           std::optional<CaptureSubmission> content) {
    {
        auto guard = state.submission.lock();
        if (!guard.poisoned()) *guard = SubmissionEntry{generation, std::move(content)};
    }
    // Waiters are woken even when the slot is poisoned, so they notice it and return instead of
    // sleeping to their deadline.
    state.submission.notify_all();
}

void clear_ui_submission(CaptureState& state) {
    {
        auto guard = state.submission.lock();
        if (!guard.poisoned()) guard->reset();
    }
    state.submission.notify_all();
}

SubmissionWait wait_ui_submission(CaptureState& state, Clock& clock, std::uint64_t generation,
                                  std::chrono::milliseconds timeout) {
    auto guard = state.submission.lock();
    if (guard.poisoned()) return {};
    const auto deadline = clock.now() + timeout;
    auto take = [&]() -> std::optional<SubmissionWait> {
        auto& entry = *guard;
        if (!entry) return std::nullopt;
        if (entry->generation == generation) {
            // Taking the entry empties the slot, so one submission serves one waiter. The content
            // may be empty while received is true: the page answered but had nothing to hand over.
            SubmissionWait taken{true, std::move(entry->content)};
            entry.reset();
            return taken;
        }
        // A newer capture owns the slot; an older entry stays where it is.
        if (entry->generation > generation) return SubmissionWait{};
        return std::nullopt;
    };
    while (true) {
        // The slot is looked at before the clock, so an entry that arrives right at the deadline
        // is still taken and a zero time-out still gets one look. Spurious wake-ups and cleared
        // slots just go round again.
        if (auto result = take()) return std::move(*result);
        if (clock.now() >= deadline) break;
        clock.wait_until(state.submission.condition(), guard.lock(), deadline);
        if (guard.poisoned()) return {};
    }
    return {};  // the look after the deadline is the loop's last take
}

void acknowledge_generation(CaptureState& state, std::uint64_t generation) {
    auto current = state.acknowledged_generation.load();
    // A failed exchange reloads current, so the comparison is made afresh: with 5 stored,
    // acknowledging 3 stops at once.
    while (current < generation &&
           !state.acknowledged_generation.compare_exchange_weak(current, generation)) {
    }
}

// When two threads claim the same generation, one exchange succeeds and the other then finds the
// value already there and gets false. Unlike an acknowledgement, a claim may also lower the
// number.
bool claim_prewarm_generation(CaptureState& state, std::uint64_t generation) {
    auto current = state.prewarm_generation.load();
    while (current != generation) {
        if (state.prewarm_generation.compare_exchange_weak(current, generation)) return true;
    }
    return false;
}

std::optional<bool> session_bake_ink(CaptureState& state) {
    auto guard = state.session.lock();
    if (guard.poisoned() || !*guard) return std::nullopt;
    return (*guard)->bake_ink;
}

}  // namespace capture
