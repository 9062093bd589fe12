/*
 * Starts a capture: finds the monitor under the pointer, notes what must be restored, places the
 * overlay over that monitor, stores the session and hands the grab to its own thread. Until the
 * generation is raised nothing has changed, so early failures simply return. Later failures must
 * undo the window changes, from a local restore record before the session is stored and through
 * the session's normal finish after it. Desktop geometry arrives in physical pixels and is stored
 * for the page in logical ones, relative to the overlay's origin.
 */
#include "capture/start.hpp"

#include <algorithm>
#include <cmath>

#include <unistd.h>

#include "base/lock.hpp"
#include "base/log.hpp"
#include "capture/backdrop.hpp"
#include "capture/end.hpp"
#include "capture/grab_thread.hpp"
#include "capture/handshake.hpp"
#include "capture/peers.hpp"
#include "capture/services.hpp"
#include "capture/session.hpp"
#include "config/state.hpp"
#include "overlay/geometry.hpp"
#include "overlay/stacking.hpp"
#include "overlay/toolbar_window.hpp"
#include "overlay/window_ops.hpp"
#include "platform/monitors.hpp"
#include "shell/shell.hpp"

namespace capture {
namespace {

using config::OverlayMode;

constexpr std::string_view kSettingsLabel = "settings";
constexpr std::string_view kToolbarLabel = "toolbar";

bool visible(const std::shared_ptr<shell::Window>& window) {
    if (!window) return false;
    auto shown = window->is_visible();
    return shown && *shown;
}

bool focused(const std::shared_ptr<shell::Window>& window) {
    if (!window) return false;
    auto has = window->is_focused();
    return has && *has;
}

// The foreground window belongs to another program, shows and is not minimised.
bool foreground_to_restore(platform::Windows& windows, std::optional<platform::WindowId> active) {
    // Zero is treated as no window at all.
    if (!active || *active == 0) return false;
    auto facts = windows.describe(*active);
    if (!facts) return false;
    // One of our own windows is not restored this way; the settings window has its own flag for
    // that.
    return facts->pid != 0 && facts->pid != static_cast<std::uint32_t>(::getpid()) &&
           facts->viewable && !facts->minimized;
}

// The shell places windows in logical pixels; a capture places the overlay in physical ones.
base::Result<void> cover_monitor(shell::Window& overlay, const platform::Rect& monitor) {
    auto read = overlay.scale_factor();
    // A scale that is unreadable, zero, negative or not finite falls back to 1, which keeps the
    // divisions below usable.
    const double scale = read && std::isfinite(*read) && *read > 0 ? *read : 1.0;
    // Both calls get logical values: a monitor at 1920 with width 3840 and scale 2 is placed at
    // 960 with width 1920.
    if (auto moved = overlay.set_position({monitor.left / scale, monitor.top / scale}); !moved) {
        return moved;
    }
    return overlay.set_size({monitor.width / scale, monitor.height / scale});
}

// The settings window's frame, when it can be read.
std::optional<platform::PixelRect> settings_frame(shell::App& app, shell::Window& settings) {
    if (auto id = settings.native_id(); id != 0) {
        // The window system's own frame is preferred; the shell's position and inner size are the
        // fallback when there is no id, no description or no frame.
        if (auto facts = overlay::services(app).windows->describe(id); facts && facts->frame) {
            const auto& f = *facts->frame;
            // A negative size would wrap to a huge unsigned number, so it is cut to zero.
            return platform::PixelRect{f.left, f.top, std::uint32_t(std::max(0, f.width)),
                                       std::uint32_t(std::max(0, f.height))};
        }
    }
    auto position = settings.outer_position();
    auto size = settings.inner_size();
    if (!position || !size) return std::nullopt;
    return platform::PixelRect{
        overlay::round_to_i32(position->x), overlay::round_to_i32(position->y),
        overlay::round_to_u32(size->width), overlay::round_to_u32(size->height)};
}

}  // namespace

// Turns the work area into page units and keeps it inside the page. With origin 1920, 0, scale 2
// and a page of 1920 by 1080, a work area at 1920, 54 of 3840 by 2106 gives 0, 27, 1920, 1053.
CaptureRect default_capture_rect(std::optional<platform::PixelRect> work_area, double origin_x,
                                 double origin_y, double scale, double width, double height) {
    const CaptureRect whole{0, 0, width, height};
    if (!work_area) return whole;
    const double s = std::max(scale, 1.0);
    const double x = std::clamp((work_area->x - origin_x) / s, 0.0, width);
    const double y = std::clamp((work_area->y - origin_y) / s, 0.0, height);
    double w = std::min(work_area->width / s, width - x);
    double h = std::min(work_area->height / s, height - y);
    if (std::isnan(width - x)) w = work_area->width / s;
    if (std::isnan(height - y)) h = work_area->height / s;
    // An area with less than one page unit left, such as one starting beyond the right edge, is no
    // useful selection, so the whole monitor is offered.
    if (w >= 1.0 && h >= 1.0) return {x, y, w, h};
    return whole;
}

// Keeps the order of the input, which matters because window_rect_at takes the first match.
// Rectangles are not clipped, so a window reaching past the left edge has a negative x.
std::vector<CaptureRect> to_capture_rects(const std::vector<platform::PixelRect>& windows,
                                          double origin_x, double origin_y, double scale) {
    const double s = std::max(scale, 1.0);
    std::vector<CaptureRect> out;
    out.reserve(windows.size());
    for (const auto& w : windows) {
        // The limit is in physical pixels, before scaling: a window 1 pixel wide is dropped, one
        // of 2 by 2 stays.
        if (w.width < 2 || w.height < 2) continue;
        out.push_back({(w.x - origin_x) / s, (w.y - origin_y) / s, w.width / s, w.height / s});
    }
    return out;
}

base::Result<void> start_capture(shell::App& app, std::uint64_t delay_ms) {
    auto state = app.state<CaptureState>();
    CaptureServices& services = capture_services(app);
    platform::Services& desktop = overlay::services(app);

    // Starting while a capture runs ends that capture and counts as success, so the same command
    // works as a toggle.
    if (state->active.load()) {
        finish_capture_session(app, state->generation.load(), true);
        return {};
    }

    auto cursor = desktop.pointer->position();
    if (!cursor) return base::fail(base::AppError::other("Failed to read cursor position"));
    auto monitors = desktop.monitors->list();
    if (!monitors) return base::fail(monitors.error());
    // The exact lookup gives nothing when the pointer lies on no monitor, and the start fails
    // rather than picking another one.
    auto monitor =
        platform::monitor_from_point(*monitors, *cursor, platform::MonitorFallback::Exact);
    if (!monitor)
        return base::fail(base::AppError::other("No monitor under cursor: Not found monitor"));
    const platform::Rect bounds = monitor->bounds;

    auto overlay = app.get_window(kOverlayLabel);
    if (!overlay) return base::fail(base::AppError::other("Overlay window is missing"));

    // Read once and used for the rest of the start, so the saved state, the baking and the
    // see-through choice agree with each other.
    const OverlayMode mode = *base::lock_or_recover(app.state<config::AppState>()->overlay_mode);
    // Stays empty for a hidden overlay, which has no place on the screen to return to.
    std::optional<SavedOverlayState> saved;
    if (mode != OverlayMode::Hidden) {
        auto position = overlay->outer_position();
        if (!position) return base::fail(position.error());
        auto size = overlay->inner_size();
        if (!size) return base::fail(size.error());
        saved = SavedOverlayState{
            overlay::round_to_i32(position->x), overlay::round_to_i32(position->y),
            overlay::round_to_u32(size->width), overlay::round_to_u32(size->height), mode};
    }

    // Asked before our windows are shown or raised, since that could change which window is
    // active.
    const auto foreground = desktop.windows->active_window();
    const bool restore_foreground = foreground_to_restore(*desktop.windows, foreground);

    {
        auto session = state->session.lock();
        // The old session goes before the capture is marked active, so a query cannot pair the new
        // capture with old rectangles.
        if (!session.poisoned()) session->reset();
    }
    // fetch_add returns the value before the addition, so one is added again: with 7 stored, both
    // the counter and g become 8.
    const std::uint64_t g = state->generation.fetch_add(1) + 1;
    // Cleared before active is set, so a thread that sees the new capture active does not find the
    // flag of the last one.
    state->revealed = false;
    state->active = true;

    // The hook is optional and is skipped when none is installed.
    if (auto& peers = *app.state<CapturePeers>(); peers.hold_back_pins)
        peers.hold_back_pins(app, g);

    auto settings = app.get_window(kSettingsLabel);
    // Both flags are read before the overlay is touched, because showing and raising it can take
    // the focus away.
    const bool refocus_settings = visible(settings) && focused(settings);
    const bool restore_toolbar = visible(app.get_window(kToolbarLabel));

    // Emptied before the page is told to prepare; done later, it could wipe out a quick answer to
    // this very capture.
    clear_ui_submission(*state);

    (void)overlay->set_ignore_cursor_events(true);
    if (mode != OverlayMode::Hidden) {
        (void)overlay->show();
        (void)app.eval_script(kOverlayLabel,
                              "window.dispatchEvent(new CustomEvent('quilloro-capture-prepare'))");
        (void)app.emit_to(kOverlayLabel, "capture-prepare", nullptr);
    } else {
        (void)overlay->hide();
    }
    if (restore_toolbar) overlay::show_toolbar_window(app, false);

    // From here on windows have been moved or shown, so each failure before the session is stored
    // hands this record to end_capture_session.
    const CaptureRestore restore{
        g, saved, restore_foreground, foreground.value_or(0), refocus_settings, restore_toolbar};
    if (auto covered = cover_monitor(*overlay, bounds); !covered) {
        end_capture_session(app, restore);
        return base::fail(covered.error());
    }
    overlay::reapply_overlay_transparency(app);
    // Read after the move, since the overlay may now be on a monitor with another scale.
    auto scale = overlay->scale_factor();
    if (!scale) {
        end_capture_session(app, restore);
        return base::fail(
            base::AppError::other("Failed to read overlay scale: " + scale.error().display()));
    }
    // The position is read back rather than taken from the monitor, so that rectangles are
    // relative to where the overlay really is.
    auto origin = overlay->outer_position();
    if (!origin) {
        end_capture_session(app, restore);
        return base::fail(
            base::AppError::other("Failed to read overlay position: " + origin.error().display()));
    }
    overlay::lift(app, *overlay);

    // The size of the page in logical units: 3840 physical pixels at scale 2 are 1920.
    const double s = std::max(*scale, 1.0);
    const double width = bounds.width / s;
    const double height = bounds.height / s;
    // The work area of the monitor under the pointer, as the desktop reports it now.
    std::optional<platform::PixelRect> work_area;
    // The pointer may have moved since the first look. If it cannot be read or lies on no monitor,
    // the work area stays empty and the default selection is the whole monitor.
    if (auto now = desktop.pointer->position()) {
        if (auto under =
                platform::monitor_from_point(*monitors, *now, platform::MonitorFallback::Exact)) {
            const auto& b = under->bounds;
            work_area =
                platform::monitor_work_area({b.left, b.top, std::uint32_t(std::max(0, b.width)),
                                             std::uint32_t(std::max(0, b.height))},
                                            desktop.window_list->work_area());
        }
    }

    CaptureSession session;
    session.restore_foreground = restore_foreground;
    session.foreground_window = foreground.value_or(0);
    session.saved_overlay_state = saved;
    session.frame_slot = std::make_shared<CaptureFrameSlot>();
    session.generation = g;
    session.monitor_origin_x = overlay::round_to_i32(origin->x);
    session.monitor_origin_y = overlay::round_to_i32(origin->y);
    // Stored as read, without the floor of 1.0; the hover test applies that floor itself.
    session.scale_factor = *scale;
    session.default_rect =
        default_capture_rect(work_area, origin->x, origin->y, *scale, width, height);
    session.window_rects =
        to_capture_rects(desktop.window_list->snapping_windows(), origin->x, origin->y, *scale);
    if (refocus_settings) {
        if (auto frame = settings_frame(app, *settings)) {
            auto rects = to_capture_rects({*frame}, origin->x, origin->y, *scale);
            // Put in front so that the focused settings window wins over any other rectangle under
            // the same point. A frame too small to keep yields no rectangle, and nothing is
            // inserted.
            session.window_rects.insert(session.window_rects.begin(), rects.begin(), rects.end());
        }
    }
    session.refocus_settings = refocus_settings;
    session.restore_toolbar = restore_toolbar;
    // Drawings can be on the screen when the overlay was showing; this also switches off the hover
    // rectangles for the capture.
    session.bake_ink = mode != OverlayMode::Hidden;
    session.monitor_width = std::uint32_t(std::max(0, bounds.width));
    session.monitor_height = std::uint32_t(std::max(0, bounds.height));
    // Copied out before the session is moved away. The session and the capture thread share this
    // one slot, which is how the frame reaches the queries.
    auto frame_slot = session.frame_slot;
    const bool bake_ink = session.bake_ink;
    {
        auto stored = state->session.lock();
        // With a poisoned lock the session is dropped and the start goes on; queries then answer
        // with nothing.
        if (!stored.poisoned()) *stored = std::move(session);
    }

    // Nothing keeps the overlay out of a grab but the compositor. An overlay that shows
    // stays mapped, see-through, so that its page keeps rendering and has the selection up
    // by the time it turns opaque, with no map to wait for. A hidden one stays unmapped
    // (mapping it before the grab slows the grab more than it saves), as does any overlay
    // without a compositor. No picture of an earlier capture may show when it comes back.
    (void)overlay->set_ignore_cursor_events(true);
    // The capture before may still be fading out: this one takes the overlay from here.
    settle_fading_overlay(app);
    const bool backdrop = clear_capture_backdrop(app);
    // For a hidden overlay the opacity is not touched at all. For a visible one, a refused opacity
    // change leads to the hide below.
    const bool see_through = mode != OverlayMode::Hidden && overlay->set_opacity(0.0).has_value();
    // Filed in the shared state as well as in the thread's parameters, and before the thread
    // starts, so both tell the same story.
    state->see_through = see_through;
    if (!see_through) (void)overlay->hide();

    CaptureThreadParams params{state,
                               frame_slot,
                               {bounds.left, bounds.top, std::uint32_t(std::max(0, bounds.width)),
                                std::uint32_t(std::max(0, bounds.height))},
                               delay_ms,
                               g,
                               bake_ink,
                               backdrop,
                               see_through};
    // The thread is detached and holds app and services by reference, so both must outlive it. The
    // state and the frame slot travel as shared pointers inside the parameters; the lambda is
    // mutable so that they can be moved on.
    auto started = services.spawn_thread("quillora-capture", [&app, &services, params]() mutable {
        capture_thread_main(app, services, std::move(params));
    });
    if (!started) {
        // The session is stored by now, so the normal finish is used instead of the local restore
        // record.
        finish_capture_session(app, g, false);
        return base::fail(
            base::AppError::other("Failed to start capture thread: " + started.error().display()));
    }
    return {};
}

// Wraps start_capture for callers that want the user told: a failure is logged, shown in a message
// box in the chosen language and still returned. Ending a running capture counts as success and
// shows nothing.
base::Result<void> start_screenshot(shell::App& app, std::uint64_t delay_ms, bool chinese_ui) {
    auto started = start_capture(app, delay_ms);
    if (started) return started;
    const std::string text = started.error().display();
    logging::warn(logging::kCapture, "screenshot failed: {}", text);
    (void)app.message_box(chinese_ui ? "截图失败" : "Screenshot failed", text);
    return started;
}

}  // namespace capture
