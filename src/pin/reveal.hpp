#pragma once

// Showing a pin above everything without taking the focus, the retries that show it
// when its page is slow, the re-raises just after, the pins a running capture holds
// back, closing a pin and forgetting it when its window goes.

#include <array>
#include <chrono>
#include <cstdint>
#include <string>

#include "base/result.hpp"

namespace shell {
class App;
class Window;
}  // namespace shell

namespace pin {

class PinManager;

using std::chrono::milliseconds;
inline constexpr std::array<milliseconds, 4> kShowRetrySleeps{
    milliseconds(80), milliseconds(220), milliseconds(700), milliseconds(2000)};
inline constexpr std::array<milliseconds, 6> kRestackSleeps{milliseconds(40),  milliseconds(90),
                                                            milliseconds(150), milliseconds(240),
                                                            milliseconds(400), milliseconds(700)};

// The command of a pin page whose image is there: reveal it, and end the capture it
// came from (or hold it back while another capture runs).
base::Result<void> show_pin_window(shell::App& app, shell::Window& caller);
base::Result<void> reveal_pin_window(shell::App& app, shell::Window& window);
// Shows the pin itself 80, 300, 1000 and 3000 ms from now while it stays hidden.
void spawn_pin_show_thread(shell::App& app, const std::string& label, std::uint64_t generation);
// One try; true when nothing more is to be done.
bool try_reveal_pin(shell::App& app, const std::string& label, std::uint64_t generation,
                    milliseconds elapsed);
void defer_pin_reveal(shell::App& app, const std::string& label);
// During a capture: the held-back pins visible, click-through and above the overlay.
void restack_pins(shell::App& app);
// One held-back pin so: shown only when it was revealed before (a pin whose page is still
// loading is not forced out half-made into the frozen frame), click-through so that the
// selection gets the pointer, and raised.
void put_held_pin_on_top(shell::App& app, PinManager& pins, const std::string& label,
                         shell::Window& window);
void restack_pin_step(shell::App& app, const std::string& label);
void close_pin_window(shell::App& app, shell::Window& window);
// The pin window is gone: its record and (when we know it is the pin's own) its file.
void on_pin_window_destroyed(shell::App& app, const std::string& label);

}  // namespace pin
