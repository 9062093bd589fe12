#include "capture/end.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/lock.hpp"
#include "capture/handshake.hpp"
#include "capture/peers.hpp"
#include "capture/session.hpp"
#include "config/state.hpp"
#include "overlay/cover.hpp"
#include "overlay/geometry.hpp"
#include "overlay/modes.hpp"
#include "overlay/stacking.hpp"
#include "overlay/toolbar_window.hpp"
#include "overlay/window_ops.hpp"
#include "shell/shell.hpp"

namespace capture {
namespace {

using config::OverlayMode;

constexpr std::uint64_t kFocusGraceMs = 600;

// A zoom still holds the overlay taller than it was: keep it, and leave the bounds for
// the zoom's release to restore.
bool leave_overlay_to_zoom(shell::App& app, shell::Window& overlay,
                           const SavedOverlayState& saved) {
    auto& records = overlay::records(app);
    if (saved.mode != OverlayMode::Drawing || !records.overlay_restore_blocked.load()) return false;
    auto position = overlay.outer_position();
    auto size = overlay.inner_size();
    if (!position || !size) return false;
    if (std::lround(position->x) != saved.x || std::lround(position->y) != saved.y ||
        std::lround(size->width) != saved.width || !(size->height > saved.height)) {
        return false;
    }
    auto bounds = base::lock_or_recover(records.saved_overlay_bounds);
    if (!bounds->valid) *bounds = {true, saved.x, saved.y, saved.width, saved.height};
    return true;
}

// The overlay of a capture that ended hidden is unmapped once its page had the time to draw
// itself empty: a web view renders nothing while unmapped, so unmapped at once it would come
// back at the next capture with this one's selection for a frame. See-through, it leaves
// the screen as soon.
void fade_out(shell::App& app, shell::Window& overlay) {
    CaptureState& state = *app.state<CaptureState>();
    if (!overlay.set_opacity(0.0)) {
        (void)overlay.hide();
        return;
    }
    state.fading_out = true;
    app.post_delayed(kFadeOutHideDelay, [&app] {
        if (app.state<CaptureState>()->active.load()) return;  // that capture settles it
        settle_fading_overlay(app);
    });
}

void restore_overlay(shell::App& app, const std::optional<SavedOverlayState>& saved) {
    auto overlay = app.get_window(kOverlayLabel);
    if (!overlay) return;
    // The frozen screen goes before the overlay shows the live one again.
    (void)overlay->set_backdrop(nullptr);
    if (!saved) {
        (void)overlay->set_ignore_cursor_events(true);
        fade_out(app, *overlay);
        return;
    }
    if (!leave_overlay_to_zoom(app, *overlay, *saved)) {
        overlay::set_physical_position(*overlay, saved->x, saved->y);
        overlay::set_physical_size(*overlay, saved->width, saved->height);
    }
    // Drawing takes the pointer again even when the capture ended before its reveal did.
    (void)overlay->set_ignore_cursor_events(saved->mode != OverlayMode::Drawing);
    auto visible = overlay->is_visible();
    if (!visible || !*visible) (void)overlay->show();
    make_capture_overlay_opaque(app);
    overlay::refresh_overlay_geometry(app);
}

void restore_focus(shell::App& app, const CaptureRestore& restore) {
    if (restore.refocus_settings) {
        if (auto settings = app.get_window("settings")) {
            (void)settings->show();
            (void)settings->set_focus();
        }
        return;
    }
    if (!restore.saved_overlay_state) {
        // A see-through overlay keeps the keyboard until it is unmapped: given back now.
        if (restore.restore_foreground && app.state<CaptureState>()->fading_out.load()) {
            overlay::restore_foreground_window(app, restore.foreground_window,
                                               overlay::own_window_ids(app));
        }
        return;
    }
    const OverlayMode mode = restore.saved_overlay_state->mode;
    if (mode == OverlayMode::Drawing) {
        overlay::set_penetration_grace(app, kFocusGraceMs);
        overlay::keep_overlay_above_taskbar(app);
        if (auto overlay = app.get_window(kOverlayLabel)) {
            auto focused = overlay->is_focused();
            if ((!focused || !*focused) && overlay->set_focus()) overlay::raise_all_pins(app);
        }
        overlay::restack_toolbar_above_overlay(app);
        overlay::keep_overlay_above_taskbar(app);
        overlay::raise_all_pins(app);
        return;
    }
    if ((mode == OverlayMode::Penetration || mode == OverlayMode::Preserved) &&
        restore.restore_foreground) {
        overlay::restore_foreground_window(app, restore.foreground_window,
                                           overlay::own_window_ids(app));
    }
}

}  // namespace

void finish_capture_session(shell::App& app, std::uint64_t g, bool cancelled) {
    CaptureState& state = *app.state<CaptureState>();
    std::optional<CaptureSession> session;
    {
        auto guard = state.session.lock();
        if (guard.poisoned() || !*guard || (*guard)->generation != g) return;
        session = std::move(*guard);
        guard->reset();
    }
    if (cancelled) state.active = false;
    end_capture_session(
        app, {session->generation, session->saved_overlay_state, session->restore_foreground,
              session->foreground_window, session->refocus_settings, session->restore_toolbar});
    if (cancelled) state.generation.fetch_add(1);
}

void end_capture_session(shell::App& app, const CaptureRestore& restore) {
    CaptureState& state = *app.state<CaptureState>();
    auto& peers = *app.state<CapturePeers>();
    if (peers.drop_unused_warm_pin) peers.drop_unused_warm_pin(app);
    restore_overlay(app, restore.saved_overlay_state);
    if (!restore.saved_overlay_state) {
        const auto mode = *base::lock_or_recover(app.state<config::AppState>()->overlay_mode);
        if (mode == OverlayMode::Drawing || mode == OverlayMode::Penetration) {
            overlay::enter_hidden_mode(app);
        }
    }
    (void)app.emit_to(kOverlayLabel, "capture-ended", nullptr);
    if (restore.restore_toolbar) overlay::show_toolbar_window(app, true);
    restore_focus(app, restore);
    state.active = false;
    if (peers.release_held_back_pins) peers.release_held_back_pins(app, restore.generation);
    collect_page_garbage_soon(app);
}

void settle_fading_overlay(shell::App& app) {
    if (!app.state<CaptureState>()->fading_out.exchange(false)) return;
    auto overlay = app.get_window(kOverlayLabel);
    if (!overlay) return;
    // Whatever showed the overlay meanwhile (a mode) keeps it.
    const auto mode = *base::lock_or_recover(app.state<config::AppState>()->overlay_mode);
    if (mode == OverlayMode::Hidden) (void)overlay->hide();
    (void)overlay->set_opacity(1.0);
}

void collect_page_garbage_soon(shell::App& app) {
    app.post_delayed(kPageGarbageDelay, [&app] {
        if (!app.state<CaptureState>()->active.load()) app.collect_page_garbage();
    });
}

}  // namespace capture
