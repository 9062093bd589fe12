#pragma once

// Copies without a region capture: the monitor under the pointer as it shows now (the
// overlay's drawings included), or an image the page rendered itself (the whiteboard,
// the zoomed view). Both go through the clipboard writer. The screen copy waits for the
// desktop to show the screen without our toolbar: it runs off the main thread, whose loop
// must keep turning for the toolbar to go and the page's last frame to reach the screen.

#include <chrono>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "platform/screen_grab.hpp"

namespace shell {
class App;
}

namespace capture {

inline constexpr std::chrono::milliseconds kToolbarCopyPause{64};
// The longest wait for the overlay to draw the page's last frame before the screen is read.
inline constexpr std::chrono::milliseconds kOverlayPaintWait{1000};

// The raw bitmap of a picture: a 40-byte information header (32 bits per pixel, rows
// bottom-up), then B, G, R, A per pixel.
std::vector<std::uint8_t> bitmap_of_rgba(const platform::RgbaImage& image);

// Reads the monitor under the pointer and puts it on the clipboard.
base::Result<void> copy_cursor_monitor(shell::App& app);

// copy_cursor_monitor with the toolbar out of the picture when it shows. Blocking.
base::Result<void> copy_screen(shell::App& app);

// The image of a data URL (only what follows its first comma is read) onto the clipboard.
base::Result<void> copy_whiteboard(shell::App& app, std::string_view data_url);

}  // namespace capture
