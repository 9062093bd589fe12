/*
 * Creates, shows, hides and places the toolbar window. Creation happens on demand and leaves the
 * window hidden, so it can be positioned before it is first seen. Positions are worked out in
 * logical pixels, clamped to the overlay's monitor less a margin, and turned into physical pixels
 * with the overlay's scale just before the move. A popup request runs through
 * ensure_toolbar_window, place_popup and show_toolbar_window in that order, then opens a grace
 * period for the focus.
 */
#include "overlay/toolbar_window.hpp"

#include <algorithm>
#include <cmath>

#include "base/log.hpp"
#include "overlay/cover.hpp"
#include "overlay/geometry.hpp"
#include "overlay/modes.hpp"
#include "overlay/stacking.hpp"
#include "overlay/window_ops.hpp"

namespace overlay {
namespace {

constexpr auto kTarget = logging::kOverlay;
// A new toolbar opens this far from the monitor's top-right corner, physical pixels.
constexpr std::int32_t kFirstPlacementFromRight = 356;
constexpr std::int32_t kFirstPlacementFromTop = 40;
// The popup's window is one pixel shorter than its panel, never under this.
constexpr std::int64_t kMinPopupHeight = 95;

shell::WindowOptions toolbar_options() {
    shell::WindowOptions options;
    options.label = std::string(kToolbarLabel);
    options.url = "index.html#toolbar";
    options.title = "Quillora";
    options.width = kToolbarWidth;
    options.height = kToolbarHeight;
    options.resizable = false;
    // Starts hidden and without focus, so creating it neither flashes on screen nor takes the
    // keyboard from another window.
    options.visible = false;
    options.transparent = true;
    options.decorations = false;
    options.always_on_top = true;
    options.focus = false;
    options.skip_taskbar = true;
    options.shadow = false;
    return options;
}

// Read from the configuration on each call, so a changed setting counts from the next show.
bool toolbar_always(shell::App& app) {
    auto config = base::lock_or_recover(app_state(app).config);
    return config->general.toolbar_visibility == config::ToolbarVisibility::Always;
}

double overlay_scale(shell::App& app) {
    auto overlay = overlay_window(app);
    return overlay ? scale_or(*overlay, 1.0) : 1.0;
}

// A measured panel side in logical pixels, or the default when it is not trusted.
double measured_or(std::optional<double> physical, double scale, double fallback) {
    if (!physical) return fallback;
    // 480 physical pixels at scale 1.5 give 320 and are used; 60 at scale 1 is under the minimum
    // of 64, so the default is returned.
    double logical = *physical / scale;
    return logical >= kToolbarMinPanel ? logical : fallback;
}

void emit_positioned(shell::App& app) {
    if (auto sent = app.emit("toolbar-window-positioned", nullptr); !sent) {
        logging::warn(kTarget, "Failed to emit toolbar-window-positioned: {}", sent.error());
    }
}

// JSON has no number for NaN or infinity.
nlohmann::json finite_or_null(double value) {
    return std::isfinite(value) ? nlohmann::json(value) : nlohmann::json(nullptr);
}

// Keeps a shown toolbar inside the overlay's monitor, 8 logical pixels from its edges.
void hold_inside_monitor(shell::App& app, shell::Window& toolbar) {
    auto monitor = overlay_monitor_logical_bounds(app);
    if (!monitor) return;
    double s_o = overlay_scale(app);
    double s_t = scale_or(toolbar, s_o);
    auto position = toolbar.outer_position();
    if (!position) return;
    double px = position->x / s_t;
    double py = position->y / s_t;
    double own_scale = scale_or(toolbar, 1.0);
    auto size = toolbar.inner_size();
    double w =
        measured_or(size ? std::optional(size->width) : std::nullopt, own_scale, kToolbarWidth);
    double h =
        measured_or(size ? std::optional(size->height) : std::nullopt, own_scale, kToolbarHeight);
    double low_x = monitor->left + kToolbarMargin;
    double low_y = monitor->top + kToolbarMargin;
    // For a monitor 1920 wide at 0 and a panel of 320, the range is 8 to 1592, so a toolbar at
    // 1800 comes back to 1592. The max keeps the upper bound from falling below the lower one,
    // which std::clamp requires; on a monitor too small for the panel, the left margin wins.
    double high_x = std::max(monitor->left + monitor->width - w - kToolbarMargin, low_x);
    double high_y = std::max(monitor->top + monitor->height - h - kToolbarMargin, low_y);
    double cx = std::clamp(px, low_x, high_x);
    double cy = std::clamp(py, low_y, high_y);
    // A shift under half a logical pixel on both axes is left alone, which spares a move and an
    // event for mere rounding differences.
    if (std::abs(cx - px) < 0.5 && std::abs(cy - py) < 0.5) return;
    place_at(app, toolbar, round_to_i32(cx * s_o), round_to_i32(cy * s_o));
    emit_positioned(app);
}

void place_popup(shell::App& app, shell::Window& toolbar, double x, double y,
                 const ToolbarPopupRequest& request) {
    auto monitor = overlay_monitor_logical_bounds(app);
    // A width that is missing or under 64 becomes the default 320. The height has one more step:
    // it tries the window's present height before falling back to 234.
    double pw =
        request.width && *request.width >= kToolbarMinPanel ? *request.width : kToolbarWidth;
    double ph = kToolbarHeight;
    if (request.height && *request.height >= kToolbarMinPanel) {
        ph = *request.height;
    } else if (auto size = toolbar.inner_size()) {
        ph = measured_or(size->height, scale_or(toolbar, 1.0), kToolbarHeight);
    }
    double cx = x;
    double cy = y;
    // With no monitor known, the requested position is used unclamped.
    if (monitor) {
        double low_x = monitor->left + kToolbarMargin;
        double low_y = monitor->top + kToolbarMargin;
        cx = std::clamp(x, low_x,
                        std::max(monitor->left + monitor->width - pw - kToolbarMargin, low_x));
        cy = std::clamp(y, low_y,
                        std::max(monitor->top + monitor->height - ph - kToolbarMargin, low_y));
    }
    double s_o = overlay_scale(app);

    nlohmann::json bounds = nullptr;
    if (monitor) {
        bounds = {{"left", finite_or_null(monitor->left)},
                  {"top", finite_or_null(monitor->top)},
                  {"width", finite_or_null(monitor->width)},
                  {"height", finite_or_null(monitor->height)}};
    }
    // Records the request next to the clamped result, before rounding to physical pixels, so a
    // misplaced popup can be traced to its inputs.
    diagnostics::record_info_event(
        app_state(app).diagnostics, "ui", "toolbar popup positioned",
        {{"requested", {{"x", finite_or_null(x)}, {"y", finite_or_null(y)}}},
         {"clamped", {{"x", finite_or_null(cx)}, {"y", finite_or_null(cy)}}},
         {"panelWidth", finite_or_null(pw)},
         {"panelHeight", finite_or_null(ph)},
         {"monitorBounds", bounds},
         {"overlayScale", finite_or_null(s_o)}});

    std::int64_t px = round_to_i32(cx * s_o);
    std::int64_t py = round_to_i32(cy * s_o);
    // At least one pixel wide, even if the product rounds to zero.
    std::int64_t width = std::max<std::int64_t>(round_to_u32(pw * s_o), 1);
    // Signed, so that a zero height cannot wrap around below zero.
    std::int64_t height = std::int64_t{round_to_u32(ph * s_o)} - 1;
    // A panel of 234 at scale 1.25 is 292.5, rounded to 293, less one is 292. A panel of 64 at
    // scale 1 would give 63 and is raised to 95 when the window has a native id.
    height = std::max<std::int64_t>(height, toolbar.native_id() != 0 ? kMinPopupHeight : 1);
    place_at(app, toolbar, px, py);
    set_physical_size(toolbar, width, height);
    lift(app, toolbar);
    emit_positioned(app);
    // Does nothing while the popup is still hidden; show_toolbar_window restacks again once it is
    // visible.
    restack_toolbar_above_overlay(app);
}

}  // namespace

// Does nothing when the window exists. A failed creation is only logged, so callers look the
// window up again afterwards and must accept finding none.
void ensure_toolbar_window(shell::App& app) {
    if (toolbar_window(app)) return;
    auto created = app.create_window(toolbar_options());
    if (!created) {
        logging::warn(kTarget, "Failed to create toolbar window: {}", created.error());
        return;
    }
    auto& toolbar = **created;
    if (auto monitor = monitor_under_cursor(app)) {
        // On a monitor whose right edge is 1920 and top is 0, this is 1564, 40.
        place_at(app, toolbar, monitor->right() - kFirstPlacementFromRight,
                 std::int64_t{monitor->top} + kFirstPlacementFromTop);
    }
    (void)toolbar.set_always_on_top(true);
    (void)toolbar.set_ignore_cursor_events(false);
}

void show_toolbar_window(shell::App& app, bool show) {
    ensure_toolbar_window(app);
    auto toolbar = toolbar_window(app);
    if (!toolbar) return;
    if (!show) {
        (void)toolbar->hide();
        return;
    }
    (void)toolbar->show();
    (void)toolbar->set_always_on_top(true);
    (void)toolbar->set_ignore_cursor_events(false);
    // In the Always setting the toolbar may stand where an earlier monitor left it, so it is
    // pulled back in. Otherwise its position is kept as it is.
    if (toolbar_always(app)) hold_inside_monitor(app, *toolbar);
    // Comes after show because it ignores a hidden toolbar.
    restack_toolbar_above_overlay(app);
}

// Unlike show_toolbar_window with false, this does not create a missing window.
void hide_toolbar_window(shell::App& app) {
    if (auto toolbar = toolbar_window(app)) (void)toolbar->hide();
}

bool is_toolbar_focused(shell::App& app) {
    auto toolbar = toolbar_window(app);
    if (!toolbar) return false;
    auto focused = toolbar->is_focused();
    return focused && *focused;
}

void position_toolbar_popup(shell::App& app, const ToolbarPopupRequest& request) {
    if (!request.visible) {
        show_toolbar_window(app, false);
        return;
    }
    // Both coordinates are needed to place the popup; with either one missing, the toolbar is
    // shown where it stands.
    if (request.x && request.y) {
        ensure_toolbar_window(app);
        if (auto toolbar = toolbar_window(app))
            place_popup(app, *toolbar, *request.x, *request.y, request);
    }
    show_toolbar_window(app, true);
    // Showing the popup can take the focus from the overlay, so drawing is kept from turning
    // click-through for 800 ms.
    set_penetration_grace(app, kPopupGrace.count());
}

}  // namespace overlay
