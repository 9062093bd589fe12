/*
 * Takes our own windows off the screen, grabs a rectangle of it and puts the windows back, all
 * inside one blocking call. The checks come first and change nothing, so a refused read leaves the
 * windows as they were. After that the order is fixed: toolbar, overlay, a pause for the
 * compositor, the grab, then the restore on the main thread. A failed grab is reported after the
 * restore, so it cannot leave the overlay hidden. A process-wide flag keeps two reads from hiding
 * and showing the same windows at once.
 */
#include "capture/screen_read.hpp"

#include <cmath>
#include <cstring>
#include <limits>

#include "capture/services.hpp"
#include "capture/state.hpp"
#include "config/state.hpp"
#include "overlay/geometry.hpp"
#include "overlay/modes.hpp"
#include "overlay/stacking.hpp"
#include "overlay/window_ops.hpp"
#include "platform/capabilities.hpp"
#include "shell/shell.hpp"

namespace capture {
namespace {

using config::OverlayMode;
using Ms = std::chrono::milliseconds;

// The longest wait for a hidden window; a window that still shows after it does not stop the read.
constexpr Ms kHideWait{400};
constexpr Ms kHidePoll{5};

tl::unexpected<std::string> failure(std::string text) {
    return tl::unexpected(std::move(text));
}

// Converting a double outside the target's range is undefined in C++, so the value is clamped
// first: 3e9 becomes 2147483647.
std::int32_t saturate_i32(double value) {
    constexpr double lo = std::numeric_limits<std::int32_t>::min();
    constexpr double hi = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::clamp(value, lo, hi));
}

std::uint32_t saturate_u32(double value) {
    constexpr double hi = std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(std::clamp(value, 0.0, hi));
}

// Clears the busy flag however the read ends.
struct BusyRelease {
    // The release store pairs with the acquire in the next read's exchange, so that read sees what
    // this one wrote.
    std::atomic<bool>& flag;
    ~BusyRelease() { flag.store(false, std::memory_order_release); }
};

bool capture_active(shell::App& app) {
    return app.state<CaptureState>()->active.load();
}

// A missing window and a failed read both count as not showing.
bool visible(const std::shared_ptr<shell::Window>& window) {
    if (!window) return false;
    auto shown = window->is_visible();
    return shown && *shown;
}

// Polls until the window says it is hidden; a failing read ends the wait early.
void wait_until_hidden(shell::Window& window, Clock& clock) {
    const auto deadline = clock.now() + kHideWait;
    while (clock.now() < deadline) {
        auto shown = window.is_visible();
        if (!shown || !*shown) return;
        clock.sleep_for(kHidePoll);
    }
}

// Whether the window lies over any of the rectangle.
bool covers(shell::Window& window, const platform::PixelRect& rect) {
    auto position = window.outer_position();
    auto size = window.inner_size();
    // An unreadable window counts as covering, so the toolbar is hidden rather than risked in the
    // picture.
    if (!position || !size) return true;
    const double right = double(rect.x) + rect.width;
    const double bottom = double(rect.y) + rect.height;
    // Windows that merely touch do not overlap: a rectangle from 100 to 150 is not covered by a
    // window starting at 150.
    return position->x < right && position->x + size->width > rect.x && position->y < bottom &&
           position->y + size->height > rect.y;
}

// The buffer must already begin with kFrameHeaderSize spare bytes, which the grab is asked to
// leave, so the pixels need not be moved. A width of 1920 (0x780) is written as 80 07 00 00.
RawFrame with_header(std::vector<std::uint8_t> buffer, std::uint32_t width, std::uint32_t height) {
    const std::uint8_t header[kFrameHeaderSize] = {
        std::uint8_t(width),        std::uint8_t(width >> 8),  std::uint8_t(width >> 16),
        std::uint8_t(width >> 24),  std::uint8_t(height),      std::uint8_t(height >> 8),
        std::uint8_t(height >> 16), std::uint8_t(height >> 24)};
    std::memcpy(buffer.data(), header, kFrameHeaderSize);
    return buffer;
}

}  // namespace

ScreenReadBusy& screen_read_busy() {
    static ScreenReadBusy flag;
    return flag;
}

// Scales page units to screen pixels and rounds outwards, so pixels touched in part are included.
// With a 3840 pixel overlay at 0 and a viewport of 1920 the factor is 2: x 10.3 and width 5 run
// from 20.6 to 30.6, which gives left 20 and width 11.
std::optional<platform::PixelRect> viewport_rect_to_screen(double ox, double oy, double ow,
                                                           double oh, const SampleRegion& r) {
    for (double v : {r.x, r.y, r.width, r.height, r.viewport_width, r.viewport_height}) {
        if (!std::isfinite(v)) return std::nullopt;
    }
    if (!(r.viewport_width > 0) || !(r.viewport_height > 0)) return std::nullopt;
    const double sx = ow / r.viewport_width;
    const double sy = oh / r.viewport_height;
    // Written as a negated comparison so that NaN from the overlay's size is refused along with
    // zero and negative factors.
    if (!(sx > 0) || !(sy > 0)) return std::nullopt;
    double left = std::floor(r.x * sx + ox);
    double top = std::floor(r.y * sy + oy);
    double right = std::ceil(r.x * sx + ox + r.width * sx);
    double bottom = std::ceil(r.y * sy + oy + r.height * sy);
    left = std::max(left, ox);
    top = std::max(top, oy);
    right = std::min(right, ox + ow);
    bottom = std::min(bottom, oy + oh);
    // A region wholly outside the overlay ends up with its edges crossed or equal after the
    // clipping, and so does one of zero width on a whole pixel.
    if (!(right > left) || !(bottom > top)) return std::nullopt;
    return platform::PixelRect{saturate_i32(left), saturate_i32(top), saturate_u32(right - left),
                               saturate_u32(bottom - top)};
}

tl::expected<RawFrame, std::string> read_screen_region(shell::App& app, ScreenReadKind kind,
                                                       bool allow_hide,
                                                       const std::optional<SampleRegion>& region) {
    auto& busy = screen_read_busy().busy;
    bool idle = false;
    // A second caller is turned away instead of waiting. The releasing guard is built after this
    // test, so a refused call cannot clear the flag of the read that is running.
    if (!busy.compare_exchange_strong(idle, true, std::memory_order_acq_rel)) {
        return failure("A screen read is already in progress");
    }
    BusyRelease release{busy};

    if (capture_active(app)) return failure("A screenshot is in progress");
    if (overlay::current_mode(app) != OverlayMode::Drawing) {
        return failure("No active drawing session");
    }
    auto overlay = overlay::overlay_window(app);
    if (!overlay || overlay->native_id() == 0) return failure("Overlay window is missing");
    auto position = overlay->outer_position();
    if (!position) return failure("Failed to read overlay position: " + position.error().display());
    auto size = overlay->inner_size();
    if (!size) return failure("Failed to read overlay size: " + size.error().display());

    // The whole overlay is read unless a region is given; the region decides this, not the kind.
    platform::PixelRect rect{overlay::round_to_i32(position->x), overlay::round_to_i32(position->y),
                             overlay::round_to_u32(size->width),
                             overlay::round_to_u32(size->height)};
    if (region) {
        auto mapped = viewport_rect_to_screen(rect.x, rect.y, rect.width, rect.height, *region);
        if (!mapped) return failure("The sampled region maps to no screen pixels");
        rect = *mapped;
    }

    Clock& clock = *capture_services(app).clock;
    // Nothing keeps a window out of a screen read here, so the overlay and the toolbar
    // are hidden for it; the pins are always in the read.
    const bool exclusion = platform::supports_capture_exclusion();
    // The last refusal before anything on the screen changes: hiding the overlay needs the
    // caller's consent.
    if (!exclusion && !allow_hide) {
        return failure("The screen cannot be read without hiding the overlay");
    }
    auto toolbar = overlay::toolbar_window(app);
    // Set for a sample read alone, so the restore below leaves a toolbar hidden by a zoom as it
    // is.
    bool toolbar_hidden = false;
    // Hiding our windows moves the focus away; that is not the user leaving the overlay.
    if (kind == ScreenReadKind::Zoom || !exclusion) {
        overlay::set_penetration_grace(app, std::uint64_t(kZoomReadGrace.count()));
    }
    if (kind == ScreenReadKind::Zoom && toolbar) {
        // Hidden even when it does not show, so that nothing brings it up over the view;
        // only a toolbar that showed needs the compositor to take it away.
        const bool shown = visible(toolbar);
        (void)toolbar->hide();
        if (shown) clock.sleep_for(kToolbarHideSettle);
    } else if (!exclusion && visible(toolbar) && covers(*toolbar, rect)) {
        (void)toolbar->hide();
        toolbar_hidden = true;
    }
    // A compositor leaves the overlay out of the composed screen while it stays mapped,
    // which is much cheaper than mapping it again; without one it is hidden.
    bool see_through = false;
    if (!exclusion) {
        // Success here means the overlay stays mapped and needs its opacity back later; failure
        // means it must be unmapped and shown again. The restore branches on this same flag.
        see_through = overlay->set_opacity(0.0).has_value();
        if (!see_through) {
            (void)overlay->hide();
            wait_until_hidden(*overlay, clock);
        }
    }

    // The window calls return before the screen has been composed anew, so grabbing at once could
    // still catch the overlay or the toolbar.
    clock.sleep_for(kCompositorSettle);
    // The result is kept and tested after the restore, so the windows come back on failure too.
    auto grabbed = overlay::services(app).screen_grab->grab_after(rect, kFrameHeaderSize);

    // The stacking reads the desktop through the main thread's connection.
    app.run_on_main_and_wait([&] {
        if (toolbar_hidden) (void)overlay::show_without_activate(app, *toolbar);
        if (see_through)
            (void)overlay->set_opacity(1.0);
        else if (!exclusion)
            (void)overlay->show();
        // The user may have left drawing during the grab. The windows have been put back by then,
        // but focus and stacking are no longer claimed.
        if (overlay::current_mode(app) != OverlayMode::Drawing) return;
        // The order counts: the overlay goes up first, and raising the pins and toolbar after it
        // keeps them from ending up beneath it.
        overlay::keep_overlay_above_taskbar(app);
        (void)overlay->set_focus();
        overlay::raise_all_pins(app);
        overlay::restack_toolbar_above_overlay(app);
    });
    if (!grabbed) return failure(grabbed.error());
    return with_header(std::move(*grabbed), rect.width, rect.height);
}

}  // namespace capture
