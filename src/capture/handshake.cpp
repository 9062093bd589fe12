/*
 * Brings the overlay up as the selection UI of one capture and repeats the start notice until the
 * page answers. After a grab, the deferred path reveals the window, sends the notice and starts a
 * watchdog thread. The page's answer arrives in show_capture_window, which records the generation
 * that the watchdog checks between its sleeps. The generation number ties these steps together: a
 * step whose capture is no longer current returns without touching the window. The shared revealed
 * flag lets the watchdog or the page's answer make up for a reveal that has not happened yet.
 */
#include "capture/handshake.hpp"

#include <fmt/format.h>

#include "base/log.hpp"
#include "capture/peers.hpp"
#include "capture/session.hpp"
#include "overlay/stacking.hpp"
#include "overlay/window_ops.hpp"
#include "shell/shell.hpp"

namespace capture {
namespace {

// Dereferenced unchecked, so a CaptureState must be registered with the app before anything here
// runs.
CaptureState& capture_state(shell::App& app) {
    return *app.state<CaptureState>();
}

}  // namespace

base::Result<void> reveal_capture_overlay(shell::App& app, std::uint64_t g) {
    CaptureState& state = capture_state(app);
    if (!is_capture_generation_current(state, g)) return {};
    auto overlay = app.get_window(kOverlayLabel);
    if (!overlay) return base::fail(base::AppError::other("Overlay window is missing"));
    // Mouse input is restored before the window shows; a failure returns here, so no selection UI
    // comes up that clicks would pass through.
    if (auto taken = overlay->set_ignore_cursor_events(false); !taken) {
        return base::fail(taken.error());
    }
    if (auto shown = overlay->show(); !shown) return base::fail(shown.error());
    make_capture_overlay_opaque(app);
    (void)overlay->set_always_on_top(true);
    overlay::lift(app, *overlay);
    auto focused = overlay->is_focused();
    // A focus query that fails counts as not focused. The pins are raised again only after a focus
    // request that succeeded.
    if (!focused || !*focused) {
        if (overlay->set_focus()) overlay::raise_all_pins(app);
    }
    // Lifted a second time, because the focus request and the raised pins may have changed the
    // stacking since the first lift.
    overlay::lift(app, *overlay);
    // Checked again, since the capture may have ended or been replaced during the window calls; a
    // stale reveal must not mark a newer capture as revealed.
    if (is_capture_generation_current(state, g)) {
        state.revealed = true;
        auto& peers = *app.state<CapturePeers>();
        if (peers.restack_pins) peers.restack_pins(app);
    }
    return {};
}

void make_capture_overlay_opaque(shell::App& app) {
    // The exchange reads and clears the flag in one step, so of several callers just one resets
    // the opacity.
    if (!capture_state(app).see_through.exchange(false)) return;
    if (auto overlay = app.get_window(kOverlayLabel)) (void)overlay->set_opacity(1.0);
}

// The page can receive the same generation several times, through both channels and from the
// watchdog, so its handler has to tolerate repeats. Doubled braces are fmt escapes: g = 7 with ink
// gives { detail: { generation: 7, bakeInk: true } }.
void notify_capture_started(shell::App& app, std::uint64_t g, bool bake_ink) {
    (void)app.eval_script(
        kOverlayLabel,
        fmt::format("window.dispatchEvent(new CustomEvent('quilloro-capture-started', {{ detail: "
                    "{{ generation: {}, bakeInk: {} }} }}))",
                    g, bake_ink));
    shell::Json payload = shell::Json::object();
    payload["generation"] = g;
    payload["bakeInk"] = bake_ink;
    (void)app.emit_to(kOverlayLabel, "capture-started", payload);
}

void deferred_capture_reveal(shell::App& app, std::uint64_t g, bool bake_ink) {
    if (!is_capture_generation_current(capture_state(app), g)) return;
    // A failed reveal does not end the capture: the notice still goes out, and the watchdog's
    // first round tries the reveal again because revealed is still unset.
    if (auto revealed = reveal_capture_overlay(app, g); !revealed) {
        logging::warn(logging::kCapture, "Deferred capture reveal failed (gen={}): {}", g,
                      revealed.error());
    }
    notify_capture_started(app, g, bake_ink);
    spawn_capture_ui_watchdog(app, g);
}

// The thread holds references to app and services, so both must outlive it; g is copied.
void spawn_capture_ui_watchdog(shell::App& app, std::uint64_t g) {
    CaptureServices& services = capture_services(app);
    // A watchdog that cannot start leaves the page with the notice it already has.
    (void)services.spawn_thread("quillora-capture-ui",
                                [&app, &services, g] { capture_ui_watchdog(app, services, g); });
}

void capture_ui_watchdog(shell::App& app, CaptureServices& services, std::uint64_t g) {
    CaptureState& state = capture_state(app);
    auto waiting = [&] {
        return is_capture_generation_current(state, g) && state.acknowledged_generation.load() != g;
    };
    for (std::size_t round = 0; round < std::size(kWatchdogRounds); ++round) {
        // Sleeps first because the caller has just sent a notice; the condition is then checked
        // after the wait, right before anything is resent.
        services.clock->sleep_for(kWatchdogRounds[round]);
        if (!waiting()) return;
        const bool bake_ink = session_bake_ink(state).value_or(false);
        if (round == 0) {
            logging::debug(logging::kCapture,
                           "capture UI has not acknowledged gen={}; resending start", g);
        }
        notify_capture_started(app, g, bake_ink);
        // Only the first round retries the reveal, handing it to the main thread and waiting for
        // it there; later rounds just repeat the notice.
        if (round == 0 && !state.revealed.load()) {
            app.run_on_main_and_wait([&app, g] { (void)reveal_capture_overlay(app, g); });
        }
    }
}

void emit_generation_to_overlay(shell::App& app, std::string_view event, std::uint64_t g) {
    (void)app.emit_to(kOverlayLabel, event, shell::Json(g));
}

void emit_capture_preview_ready(shell::App& app, const std::string& path, std::uint64_t g) {
    shell::Json payload = shell::Json::object();
    payload["path"] = path;
    payload["generation"] = g;
    (void)app.emit_to(kOverlayLabel, "capture-preview-ready", payload);
}

base::Result<void> show_capture_window(shell::App& app, std::uint64_t g) {
    CaptureState& state = capture_state(app);
    if (!state.active.load() || state.generation.load() != g) return {};
    // The page may answer before the overlay is up. If the reveal fails here, the generation stays
    // unacknowledged and the watchdog goes on resending.
    if (!state.revealed.load()) {
        if (auto revealed = reveal_capture_overlay(app, g); !revealed) return revealed;
    }
    // From here the watchdog's waiting() is false for g, so it ends after its current sleep.
    acknowledge_generation(state, g);
    logging::debug(logging::kCapture, "capture gen={} acknowledged", g);
    // The pin window loads its page in the selection page's web process: only once that
    // page has started, so that the two do not compete for the selection's first paint.
    auto& peers = *app.state<CapturePeers>();
    if (claim_prewarm_generation(state, g) && peers.prewarm_pin_window) {
        peers.prewarm_pin_window(app);
    }
    return {};
}

}  // namespace capture
