#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "capture/state.hpp"

namespace shell {
class App;
}

namespace capture {

// What the end of a capture puts back, as the start recorded it.
struct CaptureRestore {
    std::uint64_t generation = 0;
    std::optional<SavedOverlayState> saved_overlay_state;
    bool restore_foreground = false;
    std::uint64_t foreground_window = 0;
    bool refocus_settings = false;
    bool restore_toolbar = false;
};

// Ends the session of generation g (no effect when there is none); a cancel also raises
// the generation, so everything still running for g finds it stale.
void finish_capture_session(shell::App& app, std::uint64_t generation, bool cancelled);

// Puts back everything the start changed. Every window operation is best effort: one
// failure never keeps the rest in their capture state.
void end_capture_session(shell::App& app, const CaptureRestore& restore);

// How long the overlay of a capture that ended hidden stays mapped, see-through, for its
// page to draw itself without the selection (at 4K on a loaded machine 300 ms was too short).
inline constexpr std::chrono::milliseconds kFadeOutHideDelay{1000};

// Unmaps the see-through overlay a capture that ended hidden left, unless a mode shows it
// again, and makes it opaque; nothing when there is none.
void settle_fading_overlay(shell::App& app);

// How long after a capture or a pin is over the pages' garbage is collected.
inline constexpr std::chrono::milliseconds kPageGarbageDelay{1000};

// A full collection of the pages' garbage once what they dropped is gone from them too: the
// selection's elements, a closed pin's page. It pauses the pages for 5-20 ms, so it is skipped
// while a capture runs (that capture's end asks again).
void collect_page_garbage_soon(shell::App& app);

}  // namespace capture
