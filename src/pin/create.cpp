/*
 * Makes pin windows for a capture, in two stages that share the pin manager's records and its one
 * warm slot. prewarm_pin_window fills the slot with a hidden window while the capture runs;
 * create_pin later takes it or a fresh label, writes the PNG and registers the record.
 * present_pin_window then hands the image to the warm window or builds a cold one.
 * pin_capture_crop runs these in order and checks between them that the capture is still current,
 * since each step can outlast it. A step that fails must release what it took: window, file and
 * record.
 */
#include "pin/create.hpp"

#include <cmath>
#include <filesystem>
#include <limits>

#include <fmt/format.h>

#include "base/log.hpp"
#include "capture/end.hpp"
#include "capture/png.hpp"
#include "capture/services.hpp"
#include "capture/session.hpp"
#include "capture/state.hpp"
#include "overlay/stacking.hpp"
#include "overlay/window_ops.hpp"
#include "pin/image.hpp"
#include "pin/reveal.hpp"
#include "platform/private_folder.hpp"
#include "shell/shell.hpp"

namespace pin {
namespace {

constexpr std::string_view kCancelled = "Capture was cancelled";

tl::unexpected<base::AppError> failure(std::string text) {
    return base::fail(base::AppError::other(std::move(text)));
}

// Deletion is best effort: a file that is missing or cannot be removed is not reported.
void delete_file(const std::string& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

// A warm window taken for a pin that will not be: closed, or its slot freed.
void release_taken_warm(shell::App& app, const std::string& label) {
    if (auto window = app.get_window(label)) {
        (void)window->close();
    } else {
        pin_manager(app)->clear_warm_pin(label);
    }
}

bool current(shell::App& app, std::uint64_t generation) {
    return capture::is_capture_generation_current(*app.state<capture::CaptureState>(), generation);
}

}  // namespace

std::int32_t pad_px_for(double scale) {
    // NaN is tested first because std::max(NaN, 1.0) returns NaN. Scale 0.5 gives 12, scale 1.25
    // gives 15, and scale 1.3 gives 15.6, rounded to 16.
    const double s = std::isnan(scale) ? 1.0 : std::max(scale, 1.0);
    return overlay::round_to_i32(12.0 * s);
}

PinGeometry pin_geometry(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height,
                         std::int32_t pad_px) {
    // The padding surrounds the image, so the window starts earlier and grows by twice the
    // padding. An image of 300 by 200 at (100, 50) with padding 12 gives a window of 324 by 224 at
    // (88, 38). The sums are widened to 64 bits first, so coordinates near the i32 limits do not
    // overflow.
    return {std::int64_t(x) - pad_px, std::int64_t(y) - pad_px,
            std::int64_t(width) + 2 * std::int64_t(pad_px),
            std::int64_t(height) + 2 * std::int64_t(pad_px)};
}

shell::WindowOptions pin_window_options(const std::string& label, bool warm,
                                        std::optional<PinGeometry> geometry) {
    shell::WindowOptions options;
    options.label = label;
    // The warm page is not told its label in the address, while a cold page finds its own there.
    options.url = warm ? "index.html#pin/warm" : "index.html#pin/" + label;
    options.title = kPinTitle;
    options.visible = false;
    // Accepts the keyboard once clicked (Esc, Ctrl+C); it is shown without activation.
    options.focus = true;
    options.transparent = true;
    options.decorations = false;
    options.always_on_top = false;
    options.skip_taskbar = true;
    options.shadow = false;
    options.resizable = false;
    // The warm window has no image to be sized for, so it gets a fixed size until place_pin_window
    // sets the real one.
    if (warm) {
        options.width = kWarmWidth;
        options.height = kWarmHeight;
    } else if (geometry) {
        // Built at its size, so the page never lays out for another one first; placed
        // exactly once the window's scale is known.
        options.width = double(geometry->width);
        options.height = double(geometry->height);
    }
    return options;
}

void after_pin_build(shell::App& app, const std::string& label,
                     std::optional<std::string> image_path) {
    // X11 has no capture exclusion and its window manager's move loop keeps the grabbed
    // point under the pointer, so a pin needs neither; only the stacking and the clean-up.
    overlay::keep_overlay_above_taskbar(app);
    pin_manager(app)->remember_built(label, std::move(image_path));
}

base::Result<void> place_pin_window(shell::App& app, shell::Window& window,
                                    const PinGeometry& geometry) {
    // The shell takes logical pixels, so the physical geometry is divided by the window's scale: x
    // 88 at scale 2 becomes 44. The native move further down takes the physical values as they
    // are.
    const double scale = overlay::scale_or(window, 1.0);
    QUILLORA_TRY(window.set_position({double(geometry.x) / scale, double(geometry.y) / scale}));
    QUILLORA_TRY(
        window.set_size({double(geometry.width) / scale, double(geometry.height) / scale}));
    // The toolkit skips a move to where it last asked to be, even when the window manager
    // put the window elsewhere; the window itself is told too.
    if (auto id = window.native_id(); id != 0) {
        (void)overlay::services(app).windows->move(
            id, {std::int32_t(geometry.x), std::int32_t(geometry.y)});
    }
    return {};
}

void prewarm_pin_window(shell::App& app) {
    // The caller waits before calling this, so the capture may have ended in the meantime.
    if (!app.state<capture::CaptureState>()->active.load()) return;
    auto pins = pin_manager(app);
    if (pins->warm_pin_label()) return;
    const std::string label = pins->new_label();
    // The slot is claimed before the window is built; when it is refused, no window is made. From
    // here on, a failure has to clear the slot again.
    if (!pins->fill_warm_slot(label)) return;
    auto built = app.create_window(pin_window_options(label, true, std::nullopt));
    if (!built) {
        logging::warn(logging::kPin, "Failed to prewarm pin window: {}", built.error());
        pins->clear_warm_pin(label);
        return;
    }
    after_pin_build(app, label, std::nullopt);
    // The slot can be emptied while the window is being built, when drop_unused_warm_pin finds a
    // label but no window to destroy. The window would then belong to nobody, so it is closed
    // here.
    if (pins->warm_pin_label() != label) (void)(*built)->close();
}

// The label is the file's name, so a second write under the same label goes to the same path. Each
// failure is returned with the step that failed in its text.
base::Result<std::string> write_pin_png(shell::App& app, const std::string& label,
                                        const platform::RgbaImage& image) {
    auto folder = capture::capture_services(app).image_folder();
    if (!folder) return failure(fmt::format("Failed to create pin temp dir: {}", folder.error()));
    auto png = capture::encode_png(image.rgba, image.width, image.height);
    if (!png) return failure(fmt::format("Failed to encode pin image: {}", png.error()));
    const auto path = *folder / (label + ".png");
    if (auto written = platform::write_private_file(path, *png); !written) {
        return failure(fmt::format("Failed to create pin image: {}", written.error()));
    }
    return path.string();
}

base::Result<CreatedPin> create_pin(shell::App& app, const platform::RgbaImage& image,
                                    Placement placement, Rgba background,
                                    std::uint64_t generation) {
    auto pins = pin_manager(app);
    CreatedPin pin;
    // The warm window is taken before the image is checked, so both failure exits below have to
    // give it back through release_taken_warm.
    if (auto warm = pins->take_ready_warm(*capture::capture_services(app).clock)) {
        pin.label = std::move(*warm);
        pin.from_warm = true;
    } else {
        pin.label = pins->new_label();
    }
    if (image.width == 0 || image.height == 0) {
        if (pin.from_warm) release_taken_warm(app, pin.label);
        return failure("Pinned image is empty");
    }
    auto path = write_pin_png(app, pin.label, image);
    if (!path) {
        if (pin.from_warm) release_taken_warm(app, pin.label);
        return tl::unexpected(path.error());
    }
    pin.path = std::move(*path);
    pin.scale = placement.scale;
    pin.x = placement.x;
    pin.y = placement.y;
    pin.pad_px = pad_px_for(placement.scale);
    // Computed back from the rounded pixel count, so that the logical padding matches the window's
    // real one. At scale 1.3 the 16 pixels become about 12.31, not 12.
    pin.pad =
        double(pin.pad_px) / std::max(std::isnan(placement.scale) ? 1.0 : placement.scale, 1.0);
    pin.width = image.width;
    pin.height = image.height;
    pin.background = background;
    // Registered last, once the file exists, so the failures above leave no record behind.
    pins->register_pin(pin.label,
                       {pin.path, pin.pad, generation, pin.width, pin.height, pin.background});
    return pin;
}

base::Result<std::string> present_pin_window(shell::App& app, const CreatedPin& pin) {
    auto pins = pin_manager(app);
    const PinGeometry geometry = pin_geometry(pin.x, pin.y, pin.width, pin.height, pin.pad_px);
    // Shared by the failure exits below; the window is null when none could be built.
    auto undo = [&](shell::Window* window) {
        pins->remove_pin_by_label(pin.label);
        delete_file(pin.path);
        if (window) (void)window->close();
    };
    if (pin.from_warm) {
        // The warm window was built and passed through after_pin_build during prewarming, so this
        // branch places it, sends the image and returns without repeating that.
        if (auto window = app.get_window(pin.label)) {
            if (auto placed = place_pin_window(app, *window, geometry); !placed) {
                const std::string text =
                    fmt::format("Warm pin window setup failed: {}", placed.error());
                logging::warn(logging::kPin, "{}", text);
                undo(window.get());
                return failure(text);
            }
            // Looked up again instead of built from pin, so a record removed in the meantime sends
            // null.
            auto record = pins->find_pin(pin.label);
            auto payload = record
                               ? shell::Json::parse(serialize_pin_image_payload(pin.label, *record))
                               : shell::Json(nullptr);
            // A page that no longer listens (it reloaded) would never see the event.
            base::Result<void> sent =
                app.has_listener(pin.label, "pin-image")
                    ? app.emit_to(pin.label, "pin-image", payload)
                    : base::fail(base::AppError::other("the page does not listen for it"));
            // A failed handoff does not fail the pin: the window, file and record stay, and the
            // script asks the page to try again.
            if (!sent) {
                logging::warn(logging::kPin,
                              "Warm pin handoff emit failed ({}); keeping window for backend show",
                              sent.error());
                (void)app.eval_script(
                    pin.label, "window.dispatchEvent(new CustomEvent('quillora-pin-retry'))");
            }
            return pin.label;
        }
        // The cold window below reuses the warm label, so the file and record written under it
        // still match.
        logging::warn(logging::kPin, "Warm pin label {} missing; falling back to cold window",
                      pin.label);
    }
    auto built = app.create_window(pin_window_options(pin.label, false, geometry));
    if (!built) {
        undo(nullptr);
        return failure(fmt::format("Failed to create pin window: {}", built.error()));
    }
    if (auto placed = place_pin_window(app, **built, geometry); !placed) {
        undo(built->get());
        return failure(fmt::format("Failed to position pin window: {}", placed.error()));
    }
    after_pin_build(app, pin.label, pin.path);
    return pin.label;
}

std::shared_ptr<std::atomic<bool>> arm_pin_release_failsafe(shell::App& app,
                                                            std::uint64_t generation) {
    auto armed = std::make_shared<std::atomic<bool>>(true);
    app.post_delayed(kReleaseFailsafe, [&app, generation, armed] {
        // The exchange lets one side win: if the caller has already stored false, the timer does
        // nothing. The shared pointer keeps the flag alive until the timer fires, even if the
        // caller has dropped its copy.
        if (armed->exchange(false)) capture::finish_capture_session(app, generation, false);
    });
    return armed;
}

base::Result<void> pin_capture_crop(shell::App& app, std::uint64_t generation,
                                    const platform::RgbaImage& image, Placement placement) {
    auto created =
        QUILLORA_TRY(create_pin(app, image, placement, average_color(image.rgba), generation));
    auto pins = pin_manager(app);
    // create_pin can wait for the warm page and writes a file, time enough for the capture to end.
    // Checking here avoids presenting a window for a capture that is over.
    if (!current(app, generation)) {
        delete_file(created.path);
        pins->remove_pin_by_label(created.label);
        // A warm window it took is nobody's now: without this it would stay, hidden and
        // empty, for the rest of the run.
        if (created.from_warm) release_taken_warm(app, created.label);
        return failure(std::string(kCancelled));
    }
    // Armed before presenting, so the capture also ends if presenting stalls. It is disarmed when
    // presenting fails, because the caller then gets the error; after a success it stays armed.
    auto armed = arm_pin_release_failsafe(app, generation);
    if (auto presented = present_pin_window(app, created); !presented) {
        armed->store(false);
        return tl::unexpected(presented.error());
    }
    // Checked a second time because presenting takes time too. The window is still hidden at this
    // point, so a pin that comes too late is closed without having been shown by the show thread.
    if (current(app, generation)) {
        spawn_pin_show_thread(app, created.label, generation);
        return {};
    }
    if (auto window = app.get_window(created.label)) close_pin_window(app, *window);
    return failure(std::string(kCancelled));
}

}  // namespace pin
