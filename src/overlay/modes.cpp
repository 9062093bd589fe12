/*
 * Moves the overlay between hidden, drawing, click-through and preserved states, keeping the
 * windows, cursor clip, toolbar and pages in step with one shared mode record. A move writes that
 * record early, then changes the windows, then emits the mode events and syncs the Escape
 * shortcut. The early write matters because helpers such as keep_overlay_above_taskbar read the
 * record again and do nothing in the wrong mode. A zoom borrows drawing mode: request_zoom_toggle
 * sends the page the mode to return to, and zoom_finish takes such a name and restores it.
 */
#include "overlay/modes.hpp"

#include <limits>
#include <utility>

#include "base/log.hpp"
#include "overlay/cover.hpp"
#include "overlay/cursor_clip.hpp"
#include "overlay/escape.hpp"
#include "overlay/geometry.hpp"
#include "overlay/peers.hpp"
#include "overlay/stacking.hpp"
#include "overlay/toolbar_window.hpp"
#include "overlay/window_ops.hpp"

namespace overlay {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kTarget = logging::kOverlay;

// The function is tested before the call because invoking an empty std::function throws.
bool capture_active(shell::App& app) {
    const auto& peers = *app.state<OverlayPeers>();
    return peers.capture_active && peers.capture_active();
}

// Writes the record and nothing else; the caller still has to adjust the windows and announce the
// change. The lock is held for this one statement.
void set_mode(shell::App& app, OverlayMode mode) {
    *base::lock_or_recover(app_state(app).overlay_mode) = mode;
}

void clear_whiteboard(shell::App& app) {
    *base::lock_or_recover(app_state(app).whiteboard_active) = false;
}

struct ModeSettings {
    bool preserve_drawings = false;
    bool toolbar_always = false;
};

// Both values are copied under one lock, so they belong to the same configuration, and the lock is
// gone before any window is touched.
ModeSettings read_settings(shell::App& app) {
    auto config = base::lock_or_recover(app_state(app).config);
    return {config->general.preserve_drawings,
            config->general.toolbar_visibility == config::ToolbarVisibility::Always};
}

// Focus for the overlay; the pins go back on top only when it took the focus.
void focus_overlay_then_pins(shell::App& app, shell::Window& overlay) {
    if (overlay.set_focus()) raise_all_pins(app);
}

shell::Json zoom_toggle_payload(OverlayMode restore_mode) {
    return {{"restoreMode", std::string(mode_name(restore_mode))}};
}

}  // namespace

// Returns a snapshot. After calling another move, read it again, since that move may have changed
// the mode or declined to.
OverlayMode current_mode(shell::App& app) {
    return *base::lock_or_recover(app_state(app).overlay_mode);
}

Clock::time_point grace_deadline(Clock::time_point now, std::uint64_t duration_ms) {
    using std::chrono::milliseconds;
    // Comparing against the room left avoids doing the addition that could overflow. With 1000 ms
    // left, a duration of 600 gives now + 600 ms, while 1000 or more gives the clock's maximum.
    auto room = std::chrono::duration_cast<milliseconds>(Clock::time_point::max() - now).count();
    if (room < 0 || duration_ms >= static_cast<std::uint64_t>(room))
        return Clock::time_point::max();
    return now + milliseconds(static_cast<milliseconds::rep>(duration_ms));
}

// The last call wins, even if it ends sooner: 800 ms set at time 0 followed by 600 ms set at time
// 100 ends at 700.
void set_penetration_grace(shell::App& app, std::uint64_t duration_ms) {
    auto deadline = grace_deadline(services(app).clock->now(), duration_ms);
    *base::lock_or_recover(app_state(app).penetration_grace_until) = deadline;
}

bool within_penetration_grace(shell::App& app) {
    auto now = services(app).clock->now();
    auto until = *base::lock_or_recover(app_state(app).penetration_grace_until);
    // An unset deadline means no grace, and the deadline instant itself is already outside it.
    return until && now < *until;
}

// The two events are independent: if the first fails it is logged and the second is still sent.
// Drawing and Penetration both report true to toggle-drawing, Hidden and Preserved report false.
void emit_overlay_mode_changed(shell::App& app, OverlayMode mode) {
    if (auto sent = app.emit("overlay-mode-changed", std::string(mode_name(mode))); !sent) {
        logging::warn(kTarget, "Failed to emit overlay-mode-changed: {}", sent.error());
    }
    bool on = mode == OverlayMode::Drawing || mode == OverlayMode::Penetration;
    if (auto sent = app.emit("toggle-drawing", on); !sent) {
        logging::warn(kTarget, "Failed to emit toggle-drawing({}): {}", on, sent.error());
    }
}

void tell_late_follower(shell::App& app, const std::string& label, const std::string& event) {
    // The toolbar page asks the overlay for its state when it starts; only the drawing page
    // depends on the event alone.
    if (label != kOverlayLabel) return;
    auto mode = current_mode(app);
    // Handled ahead of the Hidden test so that an outdated request is taken out and dropped even
    // when the overlay is hidden. The exchange empties the record in one step, so a request is
    // told at most once.
    if (event == "zoom-toggle") {
        auto unheard =
            std::exchange(*base::lock_or_recover(records(app).unheard_zoom_toggle), std::nullopt);
        // Drawing left or a capture begun meanwhile: that zoom is no longer wanted.
        if (unheard && mode == OverlayMode::Drawing && !capture_active(app)) {
            (void)app.emit_to(label, event, zoom_toggle_payload(*unheard));
        }
        return;
    }
    if (mode == OverlayMode::Hidden) return;  // what the page assumes at start
    if (event == "overlay-mode-changed") {
        (void)app.emit_to(label, event, std::string(mode_name(mode)));
    } else if (event == "toggle-drawing") {
        (void)app.emit_to(label, event,
                          mode == OverlayMode::Drawing || mode == OverlayMode::Penetration);
    }
}

void activate_drawing_mode(shell::App& app) {
    if (capture_active(app)) return;
    // Set before the windows below start passing the focus around, so that losing it during the
    // first 600 ms does not turn drawing into click-through.
    set_penetration_grace(app, kModeGrace.count());
    set_mode(app, OverlayMode::Drawing);
    // Drawn into an overlay still see-through, the ink would not show.
    if (const auto& peers = *app.state<OverlayPeers>(); peers.settle_capture_fade) {
        peers.settle_capture_fade(app);
    }
    ModeSettings settings = read_settings(app);

    auto overlay = overlay_window(app);
    if (overlay) {
        cover_cursor_monitor(app);
        if (!settings.preserve_drawings) {
            if (auto sent = app.emit("clear-drawing", nullptr); !sent) {
                logging::warn(kTarget, "Failed to emit clear-drawing: {}", sent.error());
            }
        }
        apply_overlay_transparency(*overlay);
        (void)overlay->set_ignore_cursor_events(false);
        place_overlay_for_drawing(app);
        (void)overlay->show();
        (void)overlay->set_always_on_top(true);
        apply_overlay_transparency(*overlay);
        refresh_overlay_geometry(app);
    }
    // A false flag still creates the toolbar window if there is none, then hides it.
    show_toolbar_window(app, settings.toolbar_always);
    // Has to follow set_mode and show, because it returns at once unless the mode is Drawing and
    // the overlay is visible.
    keep_overlay_above_taskbar(app);
    if (overlay) focus_overlay_then_pins(app, *overlay);
    restack_toolbar_above_overlay(app);
    confine_cursor_to_overlay_monitor(app);
    emit_overlay_mode_changed(app, OverlayMode::Drawing);
    spawn_escape_shortcut_sync(app);
    logging::info(kTarget, "Drawing mode activated");
}

// Reachable from Drawing alone, so a repeated call does nothing. An active whiteboard also refuses
// the move and leaves the mode at Drawing, which zoom_finish allows for.
void activate_penetration_mode(shell::App& app) {
    if (capture_active(app) || current_mode(app) != OverlayMode::Drawing) return;
    if (*base::lock_or_recover(app_state(app).whiteboard_active)) return;
    set_mode(app, OverlayMode::Penetration);
    if (auto overlay = overlay_window(app)) (void)overlay->set_ignore_cursor_events(true);
    // The pointer may roam while clicks pass through, but the rectangle is kept for
    // leave_penetration_mode to apply again.
    free_cursor_keep_clip(app);
    restack_toolbar_above_overlay(app);
    emit_overlay_mode_changed(app, OverlayMode::Penetration);
    spawn_escape_shortcut_sync(app);
}

void leave_penetration_mode(shell::App& app) {
    if (capture_active(app) || current_mode(app) != OverlayMode::Penetration) return;
    // Written before the restacking below, which would skip the overlay while the mode was still
    // Penetration.
    set_mode(app, OverlayMode::Drawing);
    set_penetration_grace(app, kModeGrace.count());
    if (auto overlay = overlay_window(app)) {
        (void)overlay->set_ignore_cursor_events(false);
        (void)overlay->set_always_on_top(true);
        focus_overlay_then_pins(app, *overlay);
    }
    keep_overlay_above_taskbar(app);
    restack_toolbar_above_overlay(app);
    reapply_cursor_clip(app);
    emit_overlay_mode_changed(app, OverlayMode::Drawing);
    spawn_escape_shortcut_sync(app);
}

// With preserve_drawings on, leaving takes two calls: the first goes from Drawing to Preserved,
// the second from Preserved to Hidden. With it off, one call hides the overlay.
void leave_drawing_mode(shell::App& app) {
    switch (current_mode(app)) {
        case OverlayMode::Hidden:
            return;
        case OverlayMode::Preserved:
            enter_hidden_mode(app);
            return;
        case OverlayMode::Drawing:
        case OverlayMode::Penetration:
            if (read_settings(app).preserve_drawings) {
                enter_preserved_mode(app);
            } else {
                enter_hidden_mode(app);
            }
            return;
    }
}

// Unlike the moves into and out of click-through, this one has no test of the current mode or of a
// running capture, so it can be called from any state.
void enter_hidden_mode(shell::App& app) {
    release_cursor_clip(app);
    set_mode(app, OverlayMode::Hidden);
    clear_whiteboard(app);
    if (auto overlay = overlay_window(app)) {
        return_focus_to_covered_app(app);
        (void)overlay->set_ignore_cursor_events(true);
        (void)overlay->hide();
    }
    hide_toolbar_window(app);
    emit_overlay_mode_changed(app, OverlayMode::Hidden);
    spawn_escape_shortcut_sync(app);
}

// Leaves the ink on screen with clicks passing through. Nothing here shows the overlay, so it
// relies on being entered from a mode in which the overlay is already visible.
void enter_preserved_mode(shell::App& app) {
    release_cursor_clip(app);
    set_mode(app, OverlayMode::Preserved);
    clear_whiteboard(app);
    if (auto overlay = overlay_window(app)) {
        return_focus_to_covered_app(app);
        (void)overlay->set_always_on_top(true);
        apply_overlay_transparency(*overlay);
        (void)overlay->set_ignore_cursor_events(true);
    }
    hide_toolbar_window(app);
    emit_overlay_mode_changed(app, OverlayMode::Preserved);
    spawn_escape_shortcut_sync(app);
}

void request_zoom_toggle(shell::App& app) {
    if (capture_active(app)) return;
    // Read before the switch to drawing, because this is the mode to go back to. From Preserved,
    // the page is sent that mode, drawing starts, and zoom_finish with "preserved" later returns
    // there.
    OverlayMode mode = current_mode(app);
    if (auto sent = app.emit_to(kOverlayLabel, "zoom-toggle", zoom_toggle_payload(mode)); !sent) {
        logging::warn(kTarget, "Failed to emit {}: {}", "zoom-toggle", sent.error());
        // If the page could not be told, the mode stays as it was, so no drawing mode is left
        // waiting for a zoom.
        return;
    }
    // A page still loading would never hear it (a shortcut pressed just after start).
    if (!app.has_listener(kOverlayLabel, "zoom-toggle")) {
        *base::lock_or_recover(records(app).unheard_zoom_toggle) = mode;
    }
    switch (mode) {
        case OverlayMode::Hidden:
        case OverlayMode::Preserved:
            activate_drawing_mode(app);
            return;
        case OverlayMode::Penetration:
            leave_penetration_mode(app);
            return;
        case OverlayMode::Drawing:
            return;
    }
}

void zoom_toggle_delay_thread(shell::App& app) {
    // The callback holds a reference, so the app must outlive the delay.
    app.post_delayed(kZoomToggleDelay, [&app] { request_zoom_toggle(app); });
}

void zoom_finish(shell::App& app, std::string_view restore_mode) {
    // If drawing was left while the zoom ran, that later choice stands and the restore is dropped.
    if (current_mode(app) != OverlayMode::Drawing) return;
    using Restore = void (*)(shell::App&);
    // A null entry marks a known name that needs no move, which keeps "drawing" apart from an
    // unknown name. An unknown name is logged and the mode stays Drawing.
    static constexpr std::pair<std::string_view, Restore> kRestores[] = {
        {"hidden", enter_hidden_mode},
        {"drawing", nullptr},
        {"preserved", enter_preserved_mode},
        {"penetration", activate_penetration_mode},
    };
    bool known = false;
    for (const auto& [name, restore] : kRestores) {
        if (name != restore_mode) continue;
        known = true;
        if (restore) restore(app);
    }
    if (!known) logging::warn(kTarget, "zoom_finish: unknown restore mode {}", restore_mode);
    // Read again instead of derived from the name, since activate_penetration_mode can decline.
    // The hidden and preserved restores have already hidden the toolbar, so it is left alone for
    // them.
    OverlayMode now = current_mode(app);
    if (now == OverlayMode::Drawing || now == OverlayMode::Penetration) {
        show_toolbar_window(app, read_settings(app).toolbar_always);
    }
    raise_all_pins(app);
}

}  // namespace overlay
