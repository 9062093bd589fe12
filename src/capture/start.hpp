#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"

#include "capture/state.hpp"
#include "platform/screen_grab.hpp"

namespace shell {
class App;
}

namespace capture {

inline constexpr std::uint64_t kShortcutDelayMs = 32;
inline constexpr std::uint64_t kTrayDelayMs = 120;

// Starts a region capture of the monitor under the pointer, or cancels the capture in
// progress (pressing the shortcut again). Main thread.
base::Result<void> start_capture(shell::App& app, std::uint64_t delay_ms);

// start_capture, and on failure a warning and a message box with the error, titled in
// the native UI language.
base::Result<void> start_screenshot(shell::App& app, std::uint64_t delay_ms, bool chinese_ui);

// The default selection in logical pixels relative to the overlay: the monitor's work
// area when it leaves at least 1 x 1 inside the overlay, else the whole overlay.
CaptureRect default_capture_rect(std::optional<platform::PixelRect> work_area, double origin_x,
                                 double origin_y, double scale, double width, double height);

// Snapping rectangles relative to the overlay's origin, in logical pixels.
std::vector<CaptureRect> to_capture_rects(const std::vector<platform::PixelRect>& windows,
                                          double origin_x, double origin_y, double scale);

}  // namespace capture
