#pragma once

#include <memory>

#include "platform/screen_grab.hpp"

namespace platform::x11 {

// The root window read over a private connection: MIT-SHM where the server offers it,
// a plain GetImage where it does not.
std::unique_ptr<ScreenGrab> make_screen_grab();

}  // namespace platform::x11
