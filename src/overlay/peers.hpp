#pragma once

// What the overlay reads of, and asks from, the subsystems that stand above it
// (capture, pins). They call into the overlay; these go the other way, so the
// program's start-up fills them in from the real state objects and operations.

#include <functional>
#include <string>
#include <vector>

namespace shell {
class App;
class Window;
}  // namespace shell

namespace overlay {

struct OverlayPeers {
    // Whether a region capture runs; unset: no capture, as without capture state.
    std::function<bool()> capture_active;
    // Labels of the pin windows, without the pre-created one.
    std::function<std::vector<std::string>(shell::App&)> pin_labels;
    // Ends the running capture as cancelled (Esc during a capture).
    std::function<void(shell::App&)> cancel_capture;
    // Closes a pin window and forgets its pin (Esc on a focused pin).
    std::function<void(shell::App&, shell::Window&)> close_pin_window;
    // A capture that ended hidden leaves the overlay mapped see-through for a moment; a
    // mode that shows the overlay ends that at once. Unset: nothing to end.
    std::function<void(shell::App&)> settle_capture_fade;
};

}  // namespace overlay
