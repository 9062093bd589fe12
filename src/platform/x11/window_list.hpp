#pragma once

#include <memory>

#include "platform/window_list.hpp"

namespace platform::x11 {

// Top-level windows from the window manager's stacking list (_NET_CLIENT_LIST_STACKING),
// with their decorations (_NET_FRAME_EXTENTS); the plain window tree when no manager
// keeps the list.
std::unique_ptr<WindowList> make_window_list();

}  // namespace platform::x11
