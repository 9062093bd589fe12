/*
 * Keeps the overlay's background transparent, tells the pages when its geometry changed, and
 * answers their questions about monitor and pointer. Announcements carry no data, so a page that
 * needs the new values has to ask for them. Both queries return null when something they need
 * can't be read.
 */
#include "overlay/geometry.hpp"

#include "base/log.hpp"
#include "overlay/cover.hpp"
#include "overlay/window_ops.hpp"

namespace overlay {
namespace {

// The monitor that holds the overlay's centre (the nearest one otherwise).
std::optional<platform::Monitor> current_monitor(shell::App& app, const shell::Window& window) {
    // Position and size come from the window itself, not from the recorded cover, so the result
    // follows where the toolkit believes the overlay is.
    auto position = window.outer_position();
    auto size = window.inner_size();
    if (!position || !size) return std::nullopt;
    auto monitors = services(app).monitors->list();
    if (!monitors) return std::nullopt;
    platform::Point centre{static_cast<std::int32_t>(position->x + size->width / 2),
                           static_cast<std::int32_t>(position->y + size->height / 2)};
    return platform::monitor_from_point(*monitors, centre, platform::MonitorFallback::Nearest);
}

}  // namespace

void apply_overlay_transparency(shell::Window& window) {
    // A compositor shows the overlay's alpha channel as it is; there is no
    // blur region to clear on this desktop, only the backgrounds.
    (void)window.set_background_transparent();
}

void reapply_overlay_transparency(shell::App& app) {
    if (auto overlay = overlay_window(app)) apply_overlay_transparency(*overlay);
}

void emit_overlay_geometry_changed(shell::App& app) {
    if (auto sent = app.emit("overlay-geometry-changed", nullptr); !sent) {
        logging::warn(logging::kOverlay, "Failed to emit overlay-geometry-changed: {}",
                      sent.error());
    }
}

void refresh_overlay_geometry(shell::App& app) {
    reapply_overlay_transparency(app);
    emit_overlay_geometry_changed(app);
    std::chrono::milliseconds at{0};
    for (auto delay : kGeometrySettleDelays) {
        // The delays add up, giving runs at 50, 200, 700, 1700 and 3700 ms from now. Each run
        // looks the overlay up again, so it may have gone by then.
        at += delay;
        app.post_delayed(at, [&app] {
            reapply_overlay_transparency(app);
            emit_overlay_geometry_changed(app);
        });
    }
}

std::optional<LogicalBounds> overlay_monitor_logical_bounds(shell::App& app) {
    auto overlay = overlay_window(app);
    if (!overlay) return std::nullopt;
    auto monitor = current_monitor(app, *overlay);
    // Written as a negated comparison so that a NaN scale is refused along with zero and negative
    // ones before the division.
    if (!monitor || !(monitor->scale > 0)) return std::nullopt;
    double s = monitor->scale;
    const auto& b = monitor->bounds;
    // At scale 1.5 a monitor at left 1920 with width 1920 becomes left 1280, width 1280.
    return LogicalBounds{b.left / s, b.top / s, b.width / s, b.height / s};
}

nlohmann::json get_overlay_monitor_logical_bounds(shell::App& app) {
    auto bounds = overlay_monitor_logical_bounds(app);
    if (!bounds) return nullptr;
    return {{"left", bounds->left},
            {"top", bounds->top},
            {"width", bounds->width},
            {"height", bounds->height}};
}

nlohmann::json get_overlay_pointer_position(shell::App& app) {
    auto at = services(app).pointer->position();
    if (!at) return nullptr;
    auto monitor = monitor_under_cursor(app);
    auto overlay = overlay_window(app);
    if (!monitor || !overlay) return nullptr;
    auto scale = overlay->scale_factor();
    if (!scale || !(*scale > 0)) return nullptr;
    // x and y are relative to the pointer's monitor and divided by the overlay's scale; screenX
    // and screenY stay in physical pixels. With the pointer at 2220, a monitor left of 1920 and
    // scale 2, x is 150 and screenX 2220.
    return {{"x", (at->x - monitor->left) / *scale},
            {"y", (at->y - monitor->top) / *scale},
            {"screenX", at->x},
            {"screenY", at->y}};
}

}  // namespace overlay
