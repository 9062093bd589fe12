/*
 * Keeps a global Esc key registered while the overlay is in penetration or preserved mode, and
 * decides what a press of it does. sync_escape_shortcut compares the wanted state, worked out from
 * the mode, the settings window and the pin windows, with the actual registration and changes it
 * only where they differ. The registered key calls handle_escape_shortcut, which checks the
 * windows and the mode again, since they may have changed since the last synchronisation, and
 * queues a new one when Esc is not its to handle.
 */
#include "overlay/escape.hpp"

#include "base/log.hpp"
#include "diagnostics/store.hpp"
#include "overlay/modes.hpp"
#include "overlay/peers.hpp"
#include "overlay/window_ops.hpp"
#include "platform/accelerator.hpp"

namespace overlay {
namespace {

constexpr auto kTarget = logging::kOverlay;

bool capture_running(shell::App& app) {
    // OverlayPeers must already be in the application's state, as the pointer is used unchecked.
    // Its callbacks may be empty; an empty capture_active counts as no capture running.
    const auto& peers = *app.state<OverlayPeers>();
    return peers.capture_active && peers.capture_active();
}

}  // namespace

std::mutex& escape_sync_lock() {
    static std::mutex lock;
    return lock;
}

void spawn_escape_shortcut_sync(shell::App& app) {
    app.run_on_main([&app] { sync_escape_shortcut(app); });
}

bool is_settings_window_in_use(shell::App& app) {
    auto settings = app.get_window("settings");
    if (!settings) return false;
    // Focus alone is enough. A failed focus query is no answer yet, and the visibility checks
    // below decide.
    if (auto focused = settings->is_focused(); focused && *focused) return true;
    auto visible = settings->is_visible();
    if (!visible || !*visible) return false;
    // Minimised is the window manager's to say; a query that fails counts as "no".
    auto id = settings->native_id();
    if (id == 0) return false;
    auto facts = services(app).windows->describe(id);
    return facts && !facts->minimized;
}

std::shared_ptr<shell::Window> focused_pin_window(shell::App& app) {
    for (auto& window : app.windows()) {
        const std::string& label = window->label();
        if (label.size() < 4 || !label.starts_with("pin-")) continue;
        if (auto focused = window->is_focused(); focused && *focused) return window;
    }
    return nullptr;
}

bool is_escape_bound_by_user(const config::Shortcuts& s) {
    // Shortcuts are compared in parsed form, so another spelling that parses to the same key also
    // matches. Empty or unparsable texts can't match.
    auto escape = platform::parse_accelerator(kEscapeAccelerator);
    for (const std::string* text : {&s.toggle_drawing, &s.clear_drawing, &s.toggle_penetration,
                                    &s.screenshot, &s.pin_from_clipboard, &s.zoom}) {
        if (text->empty()) continue;
        if (auto parsed = platform::parse_accelerator(*text); parsed && parsed == escape)
            return true;
    }
    return false;
}

void sync_escape_shortcut(shell::App& app) {
    std::lock_guard serial(escape_sync_lock());
    auto mode = current_mode(app);
    bool wanted = (mode == OverlayMode::Penetration || mode == OverlayMode::Preserved) &&
                  !is_settings_window_in_use(app) && !focused_pin_window(app);
    auto escape = platform::parse_accelerator(kEscapeAccelerator);
    if (!escape) return;
    // Copies the shortcuts, so the configuration is locked for this statement only and not during
    // the wait on the main loop.
    config::Shortcuts shortcuts = base::lock_or_recover(app_state(app).config)->shortcuts;
    // A key the user bound to an action is theirs: never registered or removed here.
    if (is_escape_bound_by_user(shortcuts)) return;
    auto keys = services(app).global_keys;
    if (!keys) return;

    // The check and the change run together on the main loop. Capturing locals by reference works
    // because this call waits for the body to finish.
    app.run_on_main_and_wait([&] {
        bool registered = keys->is_registered(*escape);
        if (wanted && !registered) {
            // The handler keeps a reference to the application, which must outlive the
            // registration.
            auto done = keys->register_key(
                *escape, [&app](platform::KeyState state) { handle_escape_shortcut(app, state); });
            if (!done) {
                logging::warn(kTarget, "Failed to register preserved-layer Esc shortcut: {}",
                              done.error());
            }
        } else if (!wanted && registered) {
            if (auto done = keys->unregister_key(*escape); !done) {
                logging::warn(kTarget, "Failed to unregister preserved-layer Esc shortcut: {}",
                              done.error());
            }
        }
    });
}

void handle_escape_shortcut(shell::App& app, platform::KeyState state) {
    if (state != platform::KeyState::Pressed) return;
    // The settings page takes Esc itself once the re-synchronisation lets go of it.
    if (is_settings_window_in_use(app)) return spawn_escape_shortcut_sync(app);
    const auto& peers = *app.state<OverlayPeers>();
    // The order sets the priority: a focused pin window first, then a running capture, then the
    // overlay's mode. One press ends one thing, and the first two branches return even when their
    // callback is empty.
    if (auto pin = focused_pin_window(app)) {
        if (peers.close_pin_window) peers.close_pin_window(app, *pin);
        return;
    }
    if (capture_running(app)) {
        if (peers.cancel_capture) peers.cancel_capture(app);
        return;
    }
    auto mode = current_mode(app);
    if (mode == OverlayMode::Penetration) return leave_penetration_mode(app);
    // In hidden or drawing mode the key should not be registered any more, so the press only
    // triggers a synchronisation.
    if (mode != OverlayMode::Preserved) return spawn_escape_shortcut_sync(app);
    diagnostics::record_info_event(app_state(app).diagnostics, "session",
                                   "preserved layer dismissed",
                                   {{"reason", "global-shortcut"}, {"shortcut", "escape"}});
    leave_drawing_mode(app);
}

}  // namespace overlay
