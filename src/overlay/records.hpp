#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

#include "base/lock.hpp"
#include "config/state.hpp"
#include "platform/geometry.hpp"

namespace overlay {

// The monitor rectangle (not the work area) that the last cover chose.
struct CoverRect {
    bool valid = false;
    platform::Rect rect;
};

// The rectangle the pointer is kept in while drawing. It stays active through
// click-through (the pointer is free, the rectangle kept for the return).
struct CursorClip {
    bool active = false;
    platform::Rect rect;
};

// Overlay bounds to put back after a zoom capture moved it, physical pixels.
struct SavedOverlayBounds {
    bool valid = false;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The overlay's process-wide records, one lock each, handed to the shell as
// managed state. A poisoned record is treated as empty.
struct OverlayRecords {
    base::Guarded<CoverRect> cover_rect;
    // The foreign fullscreen window that had the foreground when the overlay
    // covered its monitor; 0 for none. Taken once, in one step.
    std::atomic<platform::WindowId> covered_fullscreen_window{0};
    base::Guarded<CursorClip> cursor_clip;
    base::Guarded<SavedOverlayBounds> saved_overlay_bounds;
    // Set while a zoom screen read holds the overlay: no bounds restore meanwhile.
    std::atomic<bool> overlay_restore_blocked{false};
    // A zoom asked for while the drawing page was not following it yet: the mode to go
    // back to, told to the page when it starts following.
    base::Guarded<std::optional<config::OverlayMode>> unheard_zoom_toggle;
};

}  // namespace overlay
