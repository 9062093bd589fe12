/*
 * Fits the overlay window to one monitor and later hands the focus back to the application it
 * covered. cover_cursor_monitor comes first: it picks the monitor and stores its rectangle in
 * cover_rect and any covered fullscreen window in covered_fullscreen_window.
 * place_overlay_for_drawing reads both to size and show the overlay, and
 * return_focus_to_covered_app finally takes the window id and clears it. Failed monitor, pointer
 * or window queries lead to a fallback or an early return, not to an error for the caller.
 */
#include "overlay/cover.hpp"

#include <algorithm>
#include <vector>

#include <unistd.h>

#include "base/log.hpp"
#include "overlay/geometry.hpp"
#include "overlay/stacking.hpp"
#include "overlay/window_ops.hpp"

namespace overlay {
namespace {

constexpr std::chrono::milliseconds kFocusReturnSettle{50};

// A poisoned record is neither read nor written.
template <class T, class F>
void with_record(base::Guarded<T>& record, F&& body) {
    // The body is skipped without notice when the record is poisoned, so callers must set their
    // results beforehand. In place_overlay_for_drawing the area then stays empty and the pointer's
    // monitor is used.
    if (record.is_poisoned()) return;
    auto guard = base::lock_or_recover(record);
    body(*guard);
}

std::optional<platform::Rect> primary_monitor_rect(shell::App& app) {
    auto monitors = services(app).monitors->list();
    if (!monitors) return std::nullopt;
    auto primary = platform::primary_monitor(*monitors);
    if (!primary) return std::nullopt;
    return primary->bounds;
}

// Whether the active window is a foreign fullscreen application over `monitor`.
platform::WindowId fullscreen_foreground(shell::App& app, const platform::Rect& monitor) {
    // The result is the window's id rather than a flag, with 0 for none, so the caller can store
    // it and activate that window later. A failed query also gives 0, and the monitor is then
    // covered as if no fullscreen application were there.
    auto& windows = *services(app).windows;
    auto active = windows.active_window();
    if (!active) return 0;
    auto facts = windows.describe(*active);
    if (!facts) return 0;
    return is_fullscreen_over(*facts, static_cast<std::uint32_t>(::getpid()), monitor) ? *active
                                                                                       : 0;
}

}  // namespace

bool is_fullscreen_over(const platform::WindowFacts& facts, std::uint32_t own_pid,
                        const platform::Rect& monitor) {
    // A process id of 0 identifies no owner, so it can't be told apart from our own windows and is
    // refused like them.
    if (facts.pid == 0 || facts.pid == own_pid) return false;
    if (facts.minimized) return false;
    // A window with a full title bar (a maximised one) never counts.
    if (facts.has_title_bar && !facts.fullscreen) return false;
    // A desktop window can fill the whole monitor too, yet it is no application to hand the focus
    // back to.
    if (facts.desktop) return false;
    // A window whose frame is not known counts as not covering.
    return facts.frame && facts.frame->covers(monitor);
}

std::optional<platform::Rect> monitor_under_cursor(shell::App& app) {
    auto& platform = services(app);
    auto at = platform.pointer->position();
    if (!at) return std::nullopt;
    auto monitors = platform.monitors->list();
    if (!monitors) return std::nullopt;
    auto monitor = platform::monitor_from_point(*monitors, *at, platform::MonitorFallback::Nearest);
    if (!monitor) return std::nullopt;
    return monitor->bounds;
}

void cover_cursor_monitor(shell::App& app) {
    auto& rec = records(app);
    // The old records are cleared before the first early return, so a call that finds no overlay
    // or no monitor leaves no rectangle or window id from an earlier cover behind.
    rec.overlay_restore_blocked.store(false);
    with_record(rec.saved_overlay_bounds, [](SavedOverlayBounds& saved) { saved.valid = false; });
    rec.covered_fullscreen_window.store(0);
    with_record(rec.cover_rect, [](CoverRect& cover) { cover.valid = false; });

    auto overlay = overlay_window(app);
    if (!overlay) return;

    if (auto monitor = monitor_under_cursor(app)) {
        with_record(rec.cover_rect, [&](CoverRect& cover) { cover = {true, *monitor}; });
        if (overlay->native_id() != 0) {
            platform::WindowId covered = fullscreen_foreground(app, *monitor);
            rec.covered_fullscreen_window.store(covered);
            // Widened to 64 bits before the subtraction. A monitor 1080 high gives 1079 here, and
            // the full 1080 once a fullscreen window was found.
            std::int64_t height = std::int64_t{monitor->height} - 1;
            if (covered != 0) {
                logging::info(logging::kOverlay,
                              "Overlay covering monitor: foreground app is fullscreen");
                height = monitor->height;
            }
            place_at(app, *overlay, monitor->left, monitor->top);
            set_physical_size(*overlay, std::max<std::int64_t>(monitor->width, 1),
                              std::max<std::int64_t>(height, 1));
            lift(app, *overlay);
        } else {
            set_physical_size(*overlay, monitor->width,
                              std::max<std::int64_t>(std::int64_t{monitor->height} - 1, 0));
            place_at(app, *overlay, monitor->left, monitor->top);
        }
    } else if (auto primary = primary_monitor_rect(app)) {
        // With the pointer's monitor unknown the primary one is taken. No fullscreen check is made
        // on this path, so covered_fullscreen_window keeps the 0 set above and the height stays
        // one pixel short.
        with_record(rec.cover_rect, [&](CoverRect& cover) { cover = {true, *primary}; });
        set_physical_size(*overlay, primary->width,
                          std::max<std::int64_t>(std::int64_t{primary->height} - 1, 0));
        place_at(app, *overlay, primary->left, primary->top);
    }
    (void)overlay->set_ignore_cursor_events(true);
    apply_overlay_transparency(*overlay);
}

void place_overlay_for_drawing(shell::App& app) {
    auto& rec = records(app);
    std::optional<platform::Rect> area;
    with_record(rec.cover_rect, [&](CoverRect& cover) {
        if (cover.valid) area = cover.rect;
    });
    // Reached without a valid cover record, for instance when no monitor was found earlier; the
    // pointer's monitor of this moment is used instead.
    if (!area) area = monitor_under_cursor(app);
    auto overlay = overlay_window(app);
    if (!overlay || overlay->native_id() == 0 || !area) return;

    (void)show_without_activate(app, *overlay);
    // Read without clearing, because return_focus_to_covered_app still needs the id afterwards.
    bool fullscreen = rec.covered_fullscreen_window.load() != 0;
    std::int64_t full = area->height;
    // The first size always differs from the last, so the page sees a resize
    // even when the overlay already had its final size.
    std::int64_t first = std::max<std::int64_t>(fullscreen ? full - 1 : full - 2, 1);
    // For a height of 1080 the two sizes are 1079 then 1080 over a fullscreen application, and
    // 1078 then 1079 otherwise. The last one matches the height cover_cursor_monitor chose.
    std::int64_t last = std::max<std::int64_t>(fullscreen ? full : full - 1, 1);
    std::int64_t width = std::max<std::int64_t>(area->width, 1);
    for (std::int64_t height : {first, last}) {
        place_at(app, *overlay, area->left, area->top);
        set_physical_size(*overlay, width, height);
        lift(app, *overlay);
    }
}

bool restore_foreground_window(shell::App& app, platform::WindowId target,
                               std::span<const platform::WindowId> own_windows) {
    auto& windows = *services(app).windows;
    auto active = windows.active_window();
    // If the user has already moved on to another application, its focus is left alone.
    if (!active || std::find(own_windows.begin(), own_windows.end(), *active) == own_windows.end())
        return false;
    // The target may have closed or been minimised since its id was recorded, so its state is read
    // afresh.
    auto facts = windows.describe(target);
    if (!facts || !facts->viewable || facts->minimized) return false;
    return windows.activate(target).has_value();
}

std::vector<platform::WindowId> own_window_ids(shell::App& app) {
    std::vector<platform::WindowId> own;
    for (const auto& window : {overlay_window(app), toolbar_window(app)}) {
        if (window && window->native_id() != 0) own.push_back(window->native_id());
    }
    return own;
}

void return_focus_to_covered_app(shell::App& app) {
    // The exchange clears the id even when the restore below is refused, so a second call does
    // nothing.
    platform::WindowId target = records(app).covered_fullscreen_window.exchange(0);
    if (target != 0 && restore_foreground_window(app, target, own_window_ids(app))) {
        // Blocks the calling thread for 50 ms, and only after an activation that succeeded.
        services(app).clock->sleep_for(kFocusReturnSettle);
    }
}

}  // namespace overlay
