#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/screen_grab.hpp"

namespace platform {

// What the window manager says of one top-level window, as the snapping rules need it.
struct ClientWindow {
    bool viewable = false;                 // mapped, and its parents too
    bool minimised = false;                // _NET_WM_STATE_HIDDEN
    bool desktop_or_dock = false;          // the desktop, panels and docks
    bool tooltip_or_notification = false;  // transient surfaces that are no target
    std::optional<std::uint32_t> pid;      // _NET_WM_PID
    PixelRect client;                      // the client area in root coordinates
    // Window manager decorations around the client (_NET_FRAME_EXTENTS).
    std::uint32_t frame_left = 0, frame_right = 0, frame_top = 0, frame_bottom = 0;
    // Shadows a client draws inside its own area (_GTK_FRAME_EXTENTS).
    std::uint32_t shadow_left = 0, shadow_right = 0, shadow_top = 0, shadow_bottom = 0;
};

// The visible bounds of a window the selection may snap to, or none: windows of our own
// process, hidden, minimised, desktop, dock and tooltip windows, and anything under 2 × 2.
std::optional<PixelRect> snapping_bounds(const ClientWindow& window, std::uint32_t own_pid);

// The other programs' windows, front-most first.
class WindowList {
  public:
    virtual ~WindowList() = default;
    // Bounds in physical pixels, root coordinates, in stacking order from the top.
    virtual std::vector<PixelRect> snapping_windows() = 0;
    // The part of the desktop the window manager leaves to windows (_NET_WORKAREA of the
    // current desktop); none when it keeps no such record.
    virtual std::optional<PixelRect> work_area() = 0;
};

// The work area of one monitor: the desktop's work area inside it, or the whole monitor
// when the window manager keeps none; none when they do not meet.
std::optional<PixelRect> monitor_work_area(const PixelRect& monitor,
                                           const std::optional<PixelRect>& desktop);

}  // namespace platform
