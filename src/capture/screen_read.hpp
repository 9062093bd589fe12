#pragma once

// Reading the real screen behind the overlay while the user draws: the whole monitor for
// the zoom, a region for the mosaic. Our own overlay and toolbar are kept out of the read,
// the pins are in it, and every window is put back before the read returns (except the
// toolbar a zoom read hides: the zoom shows it again when it ends). One read at a time.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "platform/screen_grab.hpp"

namespace shell {
class App;
}

namespace capture {

inline constexpr std::chrono::milliseconds kZoomReadGrace{800};
inline constexpr std::chrono::milliseconds kToolbarHideSettle{32};
// X11 cannot wait for the compositor's next frame: two frames at 60 Hz cover it.
inline constexpr std::chrono::milliseconds kCompositorSettle{32};
inline constexpr std::size_t kFrameHeaderSize = 8;

enum class ScreenReadKind { Sample, Zoom };

// A region of the overlay page in its CSS pixels, with the page's inner size.
struct SampleRegion {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    double viewport_width = 0;
    double viewport_height = 0;
};

// The raw frame: width and height (u32, little-endian), then RGBA rows top to bottom.
using RawFrame = std::vector<std::uint8_t>;

// The page rectangle on the screen, physical pixels, clipped to the overlay's rectangle
// (ox, oy, ow, oh); none when nothing of it is left or the numbers cannot be used.
std::optional<platform::PixelRect> viewport_rect_to_screen(double ox, double oy, double ow,
                                                           double oh, const SampleRegion& region);

// The one-read-at-a-time flag of the whole process.
struct ScreenReadBusy {
    std::atomic<bool> busy{false};
};
ScreenReadBusy& screen_read_busy();

// Reads the overlay's monitor (zoom) or the region (sample). Blocking: never on the main
// thread. The error texts are the ones the page and the log show.
tl::expected<RawFrame, std::string> read_screen_region(shell::App& app, ScreenReadKind kind,
                                                       bool allow_hide,
                                                       const std::optional<SampleRegion>& region);

}  // namespace capture
