/*
 * Two routes to the clipboard meet here. The screen route hides the toolbar if it shows, waits for
 * the overlay to paint, grabs the monitor under the pointer, turns the pixels into a raw bitmap
 * and then brings the toolbar back. The whiteboard route decodes base64 text and passes the bytes
 * on as PNG, with no bitmap step. Failures come back as error results with a readable text.
 */
#include "capture/copy_screen.hpp"

#include <thread>

#include "base/base64.hpp"
#include "base/log.hpp"
#include "capture/bitmap.hpp"
#include "capture/clipboard_writer.hpp"
#include "capture/screen_read.hpp"
#include "overlay/stacking.hpp"
#include "overlay/toolbar_window.hpp"
#include "overlay/window_ops.hpp"
#include "platform/monitors.hpp"
#include "platform/services.hpp"
#include "shell/shell.hpp"

namespace capture {
namespace {

tl::unexpected<base::AppError> failure(std::string text) {
    return base::fail(base::AppError::other(std::move(text)));
}

// Writes the lowest byte first whatever the machine's own byte order: 0x12345678 becomes 78 56 34
// 12.
void put_u32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = std::uint8_t(value >> (8 * i));
}

}  // namespace

std::vector<std::uint8_t> bitmap_of_rgba(const platform::RgbaImage& image) {
    // Widened before multiplying, so a large picture's byte counts are not computed in 32 bits.
    const std::size_t row = std::size_t(image.width) * 4;
    // The vector starts zeroed, so header fields not set below stay 0.
    std::vector<std::uint8_t> out(kBitmapInfoSize + row * image.height);
    std::uint8_t* header = out.data();
    put_u32(header, kBitmapInfoSize);
    put_u32(header + 4, image.width);
    put_u32(header + 8, image.height);  // positive: bottom-up rows
    header[12] = 1;                     // planes
    header[14] = 32;                    // bits per pixel
    for (std::uint32_t y = 0; y < image.height; ++y) {
        const std::uint8_t* from = image.rgba.data() + row * y;
        // Flips the rows: with width 2 and height 3 a row is 8 bytes, so y = 0 lands at offset 40
        // + 16 = 56 and y = 2 at 40.
        std::uint8_t* to = out.data() + kBitmapInfoSize + row * (image.height - 1 - y);
        for (std::size_t x = 0; x < row; x += 4) {
            to[x] = from[x + 2];
            to[x + 1] = from[x + 1];
            to[x + 2] = from[x];
            to[x + 3] = from[x + 3];
        }
    }
    return out;
}

base::Result<void> copy_cursor_monitor(shell::App& app) {
    platform::Services& desktop = overlay::services(app);
    auto cursor = desktop.pointer->position();
    if (!cursor) return failure("Failed to get cursor position");
    auto monitors = desktop.monitors->list();
    if (!monitors) return failure("Failed to get monitor info");
    auto monitor =
        platform::monitor_from_point(*monitors, *cursor, platform::MonitorFallback::Nearest);
    if (!monitor) return failure("No monitor found");
    const platform::Rect& b = monitor->bounds;
    // Must come before the casts below, which would turn a negative side into a huge unsigned one.
    if (b.width <= 0 || b.height <= 0) return failure("Failed to get monitor info");
    auto image =
        desktop.screen_grab->grab({b.left, b.top, std::uint32_t(b.width), std::uint32_t(b.height)});
    if (!image) return failure("Screen capture failed: " + image.error());
    return set_clipboard_dib(app, bitmap_of_rgba(*image));
}

base::Result<void> copy_screen(shell::App& app) {
    bool hidden = false;
    // Waiting for the main thread lets the lambda write to the local flag by reference, and
    // settles it before it is read below.
    app.run_on_main_and_wait([&] {
        auto toolbar = overlay::toolbar_window(app);
        if (!toolbar || toolbar->native_id() == 0 || !overlay::is_window_visible(app, *toolbar))
            return;
        (void)toolbar->hide();
        hidden = true;
    });
    // The page has handed over the frame without its toast and cursor; however busy the
    // machine, the read waits until the overlay has drawn it.
    if (auto overlay = overlay::overlay_window(app)) {
        // A failed wait is only logged; the copy goes on with what the screen shows.
        if (auto painted = overlay->wait_for_paint(kOverlayPaintWait); !painted)
            logging::warn(logging::kCapture, "Copy screen: {}", painted.error());
    }
    // The compositor takes the toolbar off the screen meanwhile, and shows the overlay's
    // last drawing.
    std::this_thread::sleep_for(hidden ? kToolbarCopyPause : kCompositorSettle);
    auto copied = copy_cursor_monitor(app);
    // Runs after a failed copy too, since the result is held until the toolbar is back; a toolbar
    // that was not showing stays as it was.
    if (hidden) app.run_on_main_and_wait([&] { overlay::show_toolbar_window(app, true); });
    return copied;
}

base::Result<void> copy_whiteboard(shell::App& app, std::string_view data_url) {
    const auto comma = data_url.find(',');
    if (comma == std::string_view::npos) return failure("Invalid data URL");
    auto bytes = base::decode_base64(data_url.substr(comma + 1));
    if (!bytes) return failure("Failed to decode whiteboard image: " + bytes.error());
    return copy_png_to_clipboard(app, std::move(*bytes));
}

}  // namespace capture
