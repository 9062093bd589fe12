#pragma once

#include <memory>

#include "platform/clipboard.hpp"
#include "platform/clock.hpp"
#include "platform/cursor_confinement.hpp"
#include "platform/global_keys.hpp"
#include "platform/monitors.hpp"
#include "platform/pointer.hpp"
#include "platform/screen_grab.hpp"
#include "platform/window_list.hpp"
#include "platform/windows.hpp"

namespace platform {

// The operating-system services the core calls, one small interface each.
// Handed to the shell as managed state; the X11 backend fills it in the
// program, platform/fake/ in unit tests.
struct Services {
    std::shared_ptr<Clock> clock;
    std::shared_ptr<Monitors> monitors;
    std::shared_ptr<Pointer> pointer;
    std::shared_ptr<Windows> windows;
    std::shared_ptr<CursorConfinement> cursor_confinement;
    std::shared_ptr<GlobalKeys> global_keys;
    std::shared_ptr<ScreenGrab> screen_grab;
    std::shared_ptr<WindowList> window_list;  // snapping targets and the work area
    std::shared_ptr<Clipboard> clipboard;
};

}  // namespace platform
