#pragma once

// The clipboard's image as a pin centred on the pointer, one screen pixel per image
// pixel; during a region capture the same key pins the selection instead.

#include <chrono>
#include <cstdint>
#include <optional>

#include "base/result.hpp"
#include "platform/clipboard.hpp"
#include "platform/global_keys.hpp"
#include "platform/screen_grab.hpp"

namespace shell {
class App;
}

namespace pin {

inline constexpr int kClipboardReads = 4;
inline constexpr std::chrono::milliseconds kClipboardRetry{20};

struct MonitorAtCursor {
    platform::PixelRect bounds;
    platform::PixelRect work_area;
    double scale = 1;
    double cursor_x = 0;
    double cursor_y = 0;
};
std::optional<MonitorAtCursor> monitor_at_cursor(shell::App& app);

// Where the image's top-left pixel goes: centred on the cursor, inside the work area
// (at its left or top edge when the image is larger).
struct ClipboardPlace {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const ClipboardPlace&) const = default;
};
ClipboardPlace place_in_work_area(const platform::PixelRect& work_area, double cursor_x,
                                  double cursor_y, std::uint32_t width, std::uint32_t height);

// The shortcut's handler: acts on the key press; failures are logged and shown.
void pin_from_clipboard(shell::App& app, platform::KeyState state);

// Steps after a successful read, off the main thread: the file, the record, the window.
base::Result<void> pin_clipboard_image(shell::App& app, platform::ClipboardImage image);

}  // namespace pin
