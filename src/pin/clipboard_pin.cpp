/*
 * Turns the clipboard's image into a pin at the pointer. A key press either goes to a running
 * capture as an event or starts read_clipboard, which retries through the main loop and hands a
 * good image to a blocking worker. There pin_clipboard_image checks the pixels, picks monitor and
 * place, writes the file, registers the record and builds the window, in that order; a window
 * failure takes the file and record away again. Showing the window is posted back to the main
 * loop.
 */
#include "pin/clipboard_pin.hpp"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <memory>

#include <fmt/format.h>

#include "base/log.hpp"
#include "capture/handshake.hpp"
#include "capture/state.hpp"
#include "config/language.hpp"
#include "overlay/window_ops.hpp"
#include "pin/create.hpp"
#include "pin/image.hpp"
#include "pin/manager.hpp"
#include "pin/reveal.hpp"
#include "platform/monitors.hpp"
#include "platform/services.hpp"
#include "shell/shell.hpp"
#include "shell/worker_pool.hpp"

namespace pin {
namespace {

// report recognises the quiet case by comparing an error's text with this constant, so the two
// uses must share it.
constexpr std::string_view kNoImage = "clipboard has no image";

tl::unexpected<base::AppError> failure(std::string text) {
    return base::fail(base::AppError::other(std::move(text)));
}

void report(shell::App& app, const base::AppError& error) {
    const std::string text = error.display();
    if (text == kNoImage) {
        logging::debug(logging::kPin, "Pin from clipboard: no clipboard image");
        return;
    }
    logging::warn(logging::kPin, "Pin from clipboard failed: {}", text);
    (void)app.message_box(config::UI_LANGUAGE_IS_CHINESE.load() ? "贴图失败" : "Pin failed", text);
}

// Places one axis in 64-bit arithmetic, so a large span or side cannot overflow. With start 0,
// span 1920, side 400 and cursor 1900, max is 1520 and centred is 1700, which clamps to 1520.
std::int32_t axis(std::int32_t start, std::uint32_t span, double cursor, std::uint32_t side) {
    const std::int64_t max = std::int64_t(start) + span - side;
    // Also keeps std::clamp valid, which needs its lower bound not above its upper: span 1920 and
    // side 3000 give a max of -1080.
    if (max < start) return start;
    const std::int64_t centred = std::int64_t(overlay::round_to_i32(cursor)) - side / 2;
    return std::int32_t(std::clamp<std::int64_t>(centred, start, max));
}

// One read, then up to three more 20 ms apart; the last failure, after one more pause,
// says there is no image.
void read_clipboard(shell::App& app, int attempt) {
    auto& clipboard = *app.state<platform::Services>()->clipboard;
    clipboard.read_image([&app, attempt](base::Result<platform::ClipboardImage> read) {
        if (read) {
            // Shared ownership keeps the pixels alive until the worker runs and moves them out,
            // without a copy.
            auto image = std::make_shared<platform::ClipboardImage>(std::move(*read));
            // The file is encoded and written off the main loop.
            shell::spawn_blocking([&app, image] {
                if (auto pinned = pin_clipboard_image(app, std::move(*image)); !pinned) {
                    report(app, pinned.error());
                }
            });
            return;
        }
        // attempt counts from 0, so with four reads the attempts 0, 1 and 2 schedule another and
        // attempt 3 falls through.
        if (attempt + 1 < kClipboardReads) {
            app.post_delayed(kClipboardRetry,
                             [&app, attempt] { read_clipboard(app, attempt + 1); });
            return;
        }
        // Copied to a string because the read result is gone by the time the delayed callback
        // runs.
        std::string last = read.error().display();
        app.post_delayed(kClipboardRetry, [&app, last] {
            logging::debug(logging::kPin, "clipboard image unavailable: {}", last);
            report(app, base::AppError::other(std::string(kNoImage)));
        });
    });
}

}  // namespace

// Empty when the pointer cannot be read, the monitors cannot be listed or no monitor contains the
// pointer exactly.
std::optional<MonitorAtCursor> monitor_at_cursor(shell::App& app) {
    auto& services = *app.state<platform::Services>();
    auto cursor = services.pointer->position();
    if (!cursor) return std::nullopt;
    auto monitors = services.monitors->list();
    if (!monitors) return std::nullopt;
    auto monitor =
        platform::monitor_from_point(*monitors, *cursor, platform::MonitorFallback::Exact);
    if (!monitor) return std::nullopt;
    // A negative size becomes 0 before the cast, which would otherwise wrap it to a huge unsigned
    // value.
    const platform::PixelRect bounds{monitor->bounds.left, monitor->bounds.top,
                                     std::uint32_t(std::max(0, monitor->bounds.width)),
                                     std::uint32_t(std::max(0, monitor->bounds.height))};
    auto work = platform::monitor_work_area(
        bounds, services.window_list ? services.window_list->work_area() : std::nullopt);
    // An unknown work area falls back to the full bounds, and a scale that is not positive counts
    // as 1.
    return MonitorAtCursor{bounds, work.value_or(bounds), monitor->scale > 0 ? monitor->scale : 1.0,
                           double(cursor->x), double(cursor->y)};
}

ClipboardPlace place_in_work_area(const platform::PixelRect& work_area, double cursor_x,
                                  double cursor_y, std::uint32_t width, std::uint32_t height) {
    return {axis(work_area.x, work_area.width, cursor_x, width),
            axis(work_area.y, work_area.height, cursor_y, height)};
}

void pin_from_clipboard(shell::App& app, platform::KeyState state) {
    if (state != platform::KeyState::Pressed) return;
    auto& capture = *app.state<capture::CaptureState>();
    if (capture.active.load()) {
        const std::uint64_t g = capture.generation.load();
        // The generation goes along both ways, as the event's payload and as the script's detail,
        // so the page can tell which capture is meant.
        capture::emit_generation_to_overlay(app, "capture-pin-request", g);
        if (app.get_window(capture::kOverlayLabel)) {
            (void)app.eval_script(
                capture::kOverlayLabel,
                fmt::format("window.dispatchEvent(new CustomEvent('quillora-capture-pin', "
                            "{{ detail: {} }}))",
                            g));
        }
        return;
    }
    read_clipboard(app, 0);
}

base::Result<void> pin_clipboard_image(shell::App& app, platform::ClipboardImage image) {
    const std::uint64_t pixels = std::uint64_t(image.width) * image.height;
    // The division test comes first so that pixels * 4 cannot wrap. An image of 1920 by 1080 needs
    // at least 8,294,400 bytes; a longer buffer is accepted.
    if (pixels > std::numeric_limits<std::uint64_t>::max() / 4 || image.rgba.size() < pixels * 4) {
        return failure("Invalid clipboard image");
    }
    // Must run before the pixels are moved into rgba below.
    const Rgba background = average_color(image.rgba);
    auto monitor = monitor_at_cursor(app);
    if (!monitor) return failure("No monitor under cursor");
    const ClipboardPlace place = place_in_work_area(monitor->work_area, monitor->cursor_x,
                                                    monitor->cursor_y, image.width, image.height);
    // An image with a zero side needs 0 bytes and passes the size check above, so it is stopped
    // here, before a label or file exists.
    if (image.width == 0 || image.height == 0) return failure("Pinned image is empty");
    const double s = std::max(monitor->scale, 1.0);
    const std::int32_t pad_px = pad_px_for(monitor->scale);
    auto pins = pin_manager(app);
    const std::string label = pins->new_label();
    platform::RgbaImage rgba{image.width, image.height, std::move(image.rgba)};
    const std::string path = QUILLORA_TRY(write_pin_png(app, label, rgba));
    // The record keeps the padding in logical pixels: at scale 1.5, 18 physical pixels divided by
    // 1.5 give 12. The 0 stands where a capture's pin carries its generation.
    pins->register_pin(label, {path, double(pad_px) / s, 0, rgba.width, rgba.height, background});
    // Undoes the registration and the file when the window cannot be built or placed; an error
    // while deleting is ignored.
    auto forget = [&] {
        pins->remove_pin_by_label(label);
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    };
    const PinGeometry geometry = pin_geometry(place.x, place.y, rgba.width, rgba.height, pad_px);
    auto built = app.create_window(pin_window_options(label, false, geometry));
    if (!built) {
        forget();
        return failure(fmt::format("Failed to create pin window: {}", built.error()));
    }
    if (auto placed = place_pin_window(app, **built, geometry); !placed) {
        forget();
        (void)(*built)->close();
        return failure(fmt::format("Failed to position pin window: {}", placed.error()));
    }
    after_pin_build(app, label, path);
    // This function runs on a worker, so starting the show thread is left to the main loop.
    app.run_on_main([&app, label] { spawn_pin_show_thread(app, label, 0); });
    return {};
}

}  // namespace pin
