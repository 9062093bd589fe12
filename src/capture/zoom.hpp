#pragma once

// The zoom's native half: the frozen monitor for the page, and the pins kept out of the
// way while the magnified view is up.

#include <tl/expected.hpp>

#include "capture/screen_read.hpp"

namespace shell {
class App;
}

namespace capture {

// Reads the overlay's monitor, then hides the pins (they are in the frame already) and
// keeps the overlay's bounds from being restored while the zoom holds it.
tl::expected<RawFrame, std::string> zoom_capture_task(shell::App& app);

// Shows the pins the zoom hid that still exist; the list is empty afterwards.
void reveal_zoom_hidden_pins(shell::App& app);

}  // namespace capture
