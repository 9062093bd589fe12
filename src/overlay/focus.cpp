/*
 * Turns drawing into click-through once the overlay has really lost the focus. A loss in drawing
 * mode only starts a delay; check_focus_loss then repeats the tests, because mode and focus may
 * have changed in those 120 ms.
 */
#include "overlay/focus.hpp"

#include "diagnostics/store.hpp"
#include "overlay/escape.hpp"
#include "overlay/modes.hpp"
#include "overlay/toolbar_window.hpp"
#include "overlay/window_ops.hpp"

namespace overlay {

void on_overlay_focus_lost(shell::App& app) {
    auto mode = current_mode(app);
    // No mode change here, but the focus may have gone to a settings or pin window, which decides
    // whether Esc stays registered.
    if (mode == OverlayMode::Preserved) return spawn_escape_shortcut_sync(app);
    if (mode != OverlayMode::Drawing) return;
    if (within_penetration_grace(app) || is_toolbar_focused(app)) return;
    focus_loss_delay_thread(app);
}

void focus_loss_delay_thread(shell::App& app) {
    app.post_delayed(kFocusLossDelay, [&app] { check_focus_loss(app); });
}

void check_focus_loss(shell::App& app) {
    if (current_mode(app) != OverlayMode::Drawing) return;
    if (auto overlay = overlay_window(app)) {
        // A failed focus query counts as focus lost.
        if (auto focused = overlay->is_focused(); focused && *focused) return;
    }
    if (within_penetration_grace(app) || is_toolbar_focused(app)) return;
    // Recorded also when the switch then refuses (whiteboard, capture).
    diagnostics::record_info_event(app_state(app).diagnostics, "action",
                                   "toggle penetration requested", {{"reason", "focus-loss"}});
    activate_penetration_mode(app);
}

}  // namespace overlay
