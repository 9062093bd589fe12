#pragma once

// What a capture does to the pins, which stand above it: the start makes them part of
// the shot and holds them back, the end lets them go. The program's start-up fills these
// in from the pin registry; unset, there are no pins.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "platform/screen_grab.hpp"

namespace shell {
class App;
}

namespace capture {

struct CapturePeers {
    // Every pin shows in the shot, click-through, on top, and is held back for capture g.
    std::function<void(shell::App&, std::uint64_t generation)> hold_back_pins;
    // The pre-created pin window goes unless a pin took it over meanwhile.
    std::function<void(shell::App&)> drop_unused_warm_pin;
    // The pins held back for capture g take input again and show (or stay held back for a
    // newer capture that is already running).
    std::function<void(shell::App&, std::uint64_t generation)> release_held_back_pins;
    // The labels of the pin windows, the pre-created one left out.
    std::function<std::vector<std::string>(shell::App&)> pin_windows;
    // Shows a pin window again above everything, without taking the focus.
    std::function<void(shell::App&, const std::string& label)> reveal_pin;
    // While the selection is up: the held-back pins stay visible above the overlay.
    std::function<void(shell::App&)> restack_pins;
    // Starts warming a hidden pin window for the capture that runs.
    std::function<void(shell::App&)> prewarm_pin_window;
    // Opens the crop as a pin for capture g, its top-left pixel at (x, y) physical, and
    // hands it over to be shown; showing it ends the capture.
    std::function<base::Result<void>(shell::App&, std::uint64_t generation,
                                     const platform::RgbaImage& image, double scale, std::int32_t x,
                                     std::int32_t y)>
        pin_crop;
    // The pins a zoom hid: a capture leaves them hidden. Unset: none.
    std::function<std::vector<std::string>(shell::App&)> zoom_hidden_pins;
};

}  // namespace capture
