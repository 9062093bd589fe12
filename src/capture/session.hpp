#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "capture/clock.hpp"
#include "capture/state.hpp"

namespace capture {

// A capture of generation g is current while a capture is active and g is the latest.
bool is_capture_generation_current(const CaptureState& state, std::uint64_t generation);
bool is_capture_generation_current(const CaptureState* state, std::uint64_t generation);

// Replaces the slot's content and wakes every waiter; a poisoned slot drops it unwoken.
void store_capture_frame(CaptureFrameSlot& slot, FrameContent content);
// Records the preview file of a ready frame; pending or failed slots are left alone.
void store_preview_path(CaptureFrameSlot& slot, std::string path);

// Files what the page handed over under a generation, replacing any earlier entry.
void publish_ui_submission(CaptureState& state, std::uint64_t generation,
                           std::optional<CaptureSubmission> content);
// Empties the submission slot (a new capture starts) and wakes its waiters.
void clear_ui_submission(CaptureState& state);

// What a wait for the page's drawing came back with.
struct SubmissionWait {
    bool received = false;  // an entry filed under the generation was taken
    std::optional<CaptureSubmission> content;
};
// Waits until an entry filed under g arrives (taken out and returned), a newer capture
// files one (nothing, at once), or the time-out passes.
SubmissionWait wait_ui_submission(CaptureState& state, Clock& clock, std::uint64_t generation,
                                  std::chrono::milliseconds timeout);

// Raises acknowledged_generation to g; a late acknowledgement never lowers it.
void acknowledge_generation(CaptureState& state, std::uint64_t generation);
// Sets prewarm_generation to g; false when it held g already.
bool claim_prewarm_generation(CaptureState& state, std::uint64_t generation);

// Reads of the session; nothing when there is none or its lock is poisoned.
std::optional<bool> session_bake_ink(CaptureState& state);

}  // namespace capture
