#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"

#include "platform/geometry.hpp"

namespace platform {

// What the window manager says about one top-level window.
struct WindowFacts {
    std::uint32_t pid = 0;       // _NET_WM_PID; 0 when unknown
    bool viewable = false;       // mapped and visible on screen
    bool minimized = false;      // _NET_WM_STATE_HIDDEN
    bool fullscreen = false;     // _NET_WM_STATE_FULLSCREEN
    bool has_title_bar = false;  // framed by the window manager with a title bar
    bool desktop = false;        // _NET_WM_WINDOW_TYPE_DESKTOP
    bool dock = false;           // _NET_WM_WINDOW_TYPE_DOCK (panels, taskbars)
    std::optional<Rect> frame;   // outer bounds, frame included, root coordinates
};

using WindowResult = base::Result<void>;

// The window list and stacking of the desktop (EWMH).
class Windows {
  public:
    virtual ~Windows() = default;
    // _NET_ACTIVE_WINDOW; none when nothing is active or it cannot be read.
    virtual std::optional<WindowId> active_window() = 0;
    // Asks the window manager to activate the window (a pager's request).
    virtual WindowResult activate(WindowId window) = 0;
    // _NET_CLIENT_LIST_STACKING: managed windows, bottom to top.
    virtual base::Result<std::vector<WindowId>> stacking_order() = 0;
    virtual base::Result<WindowFacts> describe(WindowId window) = 0;
    // Lifts the window to the top of its stacking layer without activating it.
    virtual WindowResult raise(WindowId window) = 0;
    // Moves the window's outer top-left corner there, also when the toolkit
    // believes it is there already.
    virtual WindowResult move(WindowId window, Point to) = 0;
    // The next map of the window must not give it the focus.
    virtual WindowResult suppress_focus_on_map(WindowId window) = 0;
    // The running window manager's own name (_NET_WM_NAME of its check window).
    virtual std::optional<std::string> window_manager_name() { return std::nullopt; }
    // Whether a compositing manager holds the screen's _NET_WM_CM_S<n> selection.
    virtual bool compositor_running() { return false; }
};

}  // namespace platform
