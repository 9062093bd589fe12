/*
 * Lets pages change the overlay's drawing, click-through, whiteboard and zoom states. Bodies that
 * take arguments decode them first and change nothing when that fails; the work itself is handed
 * to the overlay layer or written to shared state. A null reply means the request was passed on,
 * not that the mode did change.
 */
#include "commands/mode_commands.hpp"

#include "capture/zoom.hpp"
#include "commands/args.hpp"
#include "config/state.hpp"
#include "overlay/modes.hpp"
#include "overlay/records.hpp"
#include "overlay/stacking.hpp"

namespace commands {

// A missing duration means the default of 800 ms, while an explicit 0 is passed on as 0.
Reply suppress_penetration(shell::App& app, const shell::Invoke& invoke) {
    Args args(invoke);
    auto duration = args.optional_u64("durationMs");
    if (!duration) return tl::unexpected(duration.error());
    // Replaces any earlier deadline, a later one too; a huge duration holds at the
    // clock's end.
    overlay::set_penetration_grace(app, duration->value_or(kDefaultPenetrationGraceMs));
    return nullptr;
}

Reply set_whiteboard_mode(shell::App& app, const shell::Invoke& invoke) {
    Args args(invoke);
    auto active = args.boolean("active");
    if (!active) return tl::unexpected(active.error());
    auto state = app.state<config::AppState>();
    *base::lock_or_recover(state->whiteboard_active) = *active;
    return nullptr;
}

Reply enter_penetration_mode(shell::App& app, const shell::Invoke&) {
    overlay::activate_penetration_mode(app);
    return nullptr;
}

// The click-through toggle: both moves refuse during a capture themselves.
Reply toggle_penetration_mode(shell::App& app, const shell::Invoke&) {
    // The mode is read once for both tests. Reading it again would let the second line undo the
    // switch from Drawing that the first has just made. Other modes are left alone.
    auto mode = overlay::current_mode(app);
    if (mode == overlay::OverlayMode::Drawing) overlay::activate_penetration_mode(app);
    if (mode == overlay::OverlayMode::Penetration) overlay::leave_penetration_mode(app);
    return nullptr;
}

Reply exit_penetration_mode(shell::App& app, const shell::Invoke&) {
    overlay::leave_penetration_mode(app);
    return nullptr;
}

Reply exit_drawing(shell::App& app, const shell::Invoke&) {
    overlay::leave_drawing_mode(app);
    return nullptr;
}

Reply toggle_zoom(shell::App& app, const shell::Invoke&) {
    overlay::request_zoom_toggle(app);
    return nullptr;
}

Reply zoom_finish(shell::App& app, const shell::Invoke& invoke) {
    Args args(invoke);
    auto mode = args.string("restoreMode");
    if (!mode) return tl::unexpected(mode.error());
    // The mode text goes on as the page sent it; its meaning is not checked here.
    overlay::zoom_finish(app, *mode);
    return nullptr;
}

Reply zoom_release_pins(shell::App& app, const shell::Invoke&) {
    auto& records = *app.state<overlay::OverlayRecords>();
    // The block is lifted before the pins are revealed and before a restore may start below.
    records.overlay_restore_blocked = false;
    capture::reveal_zoom_hidden_pins(app);
    // Only the flag is kept, so the lock on the bounds is released before the restore is started.
    bool saved = base::lock_or_recover(records.saved_overlay_bounds)->valid;
    if (saved) overlay::overlay_restore_delay_thread(app);
    return nullptr;
}

}  // namespace commands
