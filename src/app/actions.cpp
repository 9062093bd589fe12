/*
 * Turns shortcut presses, tray clicks and tray menu choices into calls on the overlay, capture,
 * pin, settings and quit code. The two mode toggles and the clear action ask for the current
 * overlay mode on each call and keep no copy of it, and they do nothing while a capture is active.
 * Handlers return nothing, so a failed emit or screenshot start ends as a warning in the log.
 */
#include "app/actions.hpp"

#include <string_view>

#include "app/language.hpp"
#include "app/quit.hpp"
#include "app/settings_window.hpp"
#include "base/lock.hpp"
#include "base/log.hpp"
#include "capture/start.hpp"
#include "capture/state.hpp"
#include "config/state.hpp"
#include "diagnostics/store.hpp"
#include "overlay/modes.hpp"
#include "pin/clipboard_pin.hpp"

namespace app {
namespace {

using config::OverlayMode;

// Callers record before the capture and mode checks, so an entry shows that a request came in, not
// that it had an effect. The reason names the input it came from, such as "tray" or
// "global-shortcut".
void record(shell::App& app, std::string_view category, std::string_view message,
            std::string_view reason) {
    auto state = app.state<config::AppState>();
    diagnostics::record_info_event(state->diagnostics, category, message,
                                   {{"reason", std::string(reason)}});
}

bool capture_active(shell::App& app) {
    return app.state<capture::CaptureState>()->active.load();
}

void emit_clear_drawing(shell::App& app, bool keep_canvas) {
    if (auto sent = app.emit("clear-drawing", keep_canvas); !sent) {
        logging::warn(logging::kOverlay, "Failed to emit clear-drawing: {}", sent.error());
    }
}

}  // namespace

// Both visible working modes are left and the other two lead into drawing: Hidden goes to Drawing,
// and a second call from there leaves it again. The switch has no default, so a compiler can warn
// when a mode is added but not handled here.
void toggle_drawing_mode(shell::App& app) {
    if (capture_active(app)) return;
    switch (overlay::current_mode(app)) {
        case OverlayMode::Drawing:
            overlay::leave_drawing_mode(app);
            return;
        case OverlayMode::Penetration:
            overlay::leave_penetration_mode(app);
            return;
        case OverlayMode::Hidden:
        case OverlayMode::Preserved:
            overlay::activate_drawing_mode(app);
            return;
    }
}

// Penetration is entered from Drawing only; from Hidden or Preserved the call changes nothing.
void flip_penetration_mode(shell::App& app) {
    if (capture_active(app)) return;
    switch (overlay::current_mode(app)) {
        case OverlayMode::Drawing:
            overlay::activate_penetration_mode(app);
            return;
        case OverlayMode::Penetration:
            overlay::leave_penetration_mode(app);
            return;
        case OverlayMode::Hidden:
        case OverlayMode::Preserved:
            return;
    }
}

void on_toggle_drawing_shortcut(shell::App& app, platform::KeyState state) {
    // A release must not count as well: from Hidden, the press would start drawing and the release
    // would leave it at once.
    if (state != platform::KeyState::Pressed) return;
    record(app, "session", "toggle drawing requested", "global-shortcut");
    toggle_drawing_mode(app);
}

void on_clear_drawing_shortcut(shell::App& app, platform::KeyState state) {
    if (state != platform::KeyState::Pressed) return;
    record(app, "action", "canvas cleared", "global-shortcut");
    if (capture_active(app)) return;
    switch (overlay::current_mode(app)) {
        case OverlayMode::Drawing:
        case OverlayMode::Penetration:
            emit_clear_drawing(app, true);
            return;
        case OverlayMode::Preserved:
            // The canvas is reset completely and the overlay goes, even when the emit failed.
            emit_clear_drawing(app, false);
            overlay::enter_hidden_mode(app);
            return;
        case OverlayMode::Hidden:
            return;
    }
}

void on_toggle_penetration_shortcut(shell::App& app, platform::KeyState state) {
    if (state != platform::KeyState::Pressed) return;
    record(app, "action", "toggle penetration requested", "global-shortcut");
    flip_penetration_mode(app);
}

void on_zoom_shortcut(shell::App& app, platform::KeyState state) {
    if (state != platform::KeyState::Pressed) return;
    record(app, "action", "zoom toggle requested", "global-shortcut");
    overlay::request_zoom_toggle(app);
}

void on_screenshot_shortcut(shell::App& app, platform::KeyState state) {
    if (state != platform::KeyState::Pressed) return;
    record(app, "action", "screenshot requested", "global-shortcut");
    // The language flag is read at each press, so a change of language applies from the next
    // screenshot.
    if (auto started = capture::start_screenshot(app, capture::kShortcutDelayMs,
                                                 UI_LANGUAGE_IS_CHINESE.load());
        !started) {
        logging::warn(logging::kLib, "Screenshot shortcut failed: {}", started.error());
    }
}

// Unlike the handlers above, this passes the key state on unchecked, so the pin code has to tell
// press from release.
void pin_from_clipboard(shell::App& app, platform::KeyState state) {
    pin::pin_from_clipboard(app, state);
}

void on_tray_icon_event(shell::App& app, const shell::TrayIconEvent& event) {
    // Acting on the release alone gives one toggle per click; taking the press too would toggle
    // twice and cancel out.
    if (event.kind != shell::TrayEventKind::Click || event.button != shell::MouseButton::Left ||
        !event.released) {
        return;
    }
    record(app, "session", "toggle drawing requested", "tray");
    toggle_drawing_mode(app);
}

void handle_tray_menu_event(shell::App& app, const std::string& id) {
    using Handler = void (*)(shell::App&);
    // The handler is a plain function pointer, which lets the table be constexpr; a lambda that
    // captures anything would not convert to it.
    struct Item {
        std::string_view id;
        Handler run;
    };
    static constexpr Item kItems[] = {
        {"toggle_drawing",
         [](shell::App& app) {
             record(app, "session", "toggle drawing requested", "tray-menu");
             toggle_drawing_mode(app);
         }},
        {"screenshot",
         [](shell::App& app) {
             if (auto started = capture::start_screenshot(app, capture::kTrayDelayMs,
                                                          UI_LANGUAGE_IS_CHINESE.load());
                 !started) {
                 logging::warn(logging::kLib, "Screenshot failed: {}", started.error());
             }
         }},
        {"zoom", overlay::zoom_toggle_delay_thread},
        {"settings", [](shell::App& app) { open_settings_window(app); }},
        {"help", [](shell::App& app) { open_settings_window(app, "help"); }},
        {"about", [](shell::App& app) { open_settings_window(app, "about"); }},
        {"quit", [](shell::App& app) { request_quit(app, "tray", kTrayQuitWatchdog); }},
    };
    // The ids must match those the menu sends and be unique, since the first match runs and ends
    // the search. An unknown id is ignored silently.
    for (const auto& item : kItems) {
        if (item.id == id) return item.run(app);
    }
}

}  // namespace app
