#include "app/actions.hpp"

#include <string_view>

#include "app/quit.hpp"
#include "base/lock.hpp"
#include "base/log.hpp"
#include "capture/state.hpp"
#include "config/state.hpp"
#include "diagnostics/store.hpp"

namespace app {
namespace {

void record(shell::App& app, std::string_view category, std::string_view message,
            std::string_view reason) {
    auto state = app.state<config::AppState>();
    diagnostics::record_info_event(state->diagnostics, category, message,
                                   {{"reason", std::string(reason)}});
}

bool capture_active(shell::App& app) {
    return app.state<capture::CaptureState>()->active.load();
}

config::OverlayMode current_mode(shell::App& app) {
    auto state = app.state<config::AppState>();
    return *lock_or_recover(state->overlay_mode);
}

// Subsystems that have not landed yet: the action says so instead of acting.
void overlay_unavailable(std::string_view what) {
    logging::warn(logging::kOverlay, "Failed to {}: overlay modes are not available yet", what);
}

std::string start_screenshot_unavailable() {
    return "screen capture is not available yet";
}

}  // namespace

void toggle_drawing_mode(shell::App& app) {
    if (capture_active(app)) return;
    (void)current_mode(app);
    overlay_unavailable("toggle drawing");
}

void flip_penetration_mode(shell::App& app) {
    if (capture_active(app)) return;
    (void)current_mode(app);
    overlay_unavailable("toggle click-through");
}

void on_toggle_drawing_shortcut(shell::App& app, platform::KeyState state) {
    if (state != platform::KeyState::Pressed) return;
    record(app, "session", "toggle drawing requested", "global-shortcut");
    toggle_drawing_mode(app);
}

void on_clear_drawing_shortcut(shell::App& app, platform::KeyState state) {
    if (state != platform::KeyState::Pressed) return;
    record(app, "action", "canvas cleared", "global-shortcut");
    if (capture_active(app)) return;
    if (current_mode(app) == config::OverlayMode::Hidden) return;
    overlay_unavailable("clear the drawing");
}

void on_toggle_penetration_shortcut(shell::App& app, platform::KeyState state) {
    if (state != platform::KeyState::Pressed) return;
    record(app, "action", "toggle penetration requested", "global-shortcut");
    flip_penetration_mode(app);
}

void on_zoom_shortcut(shell::App& app, platform::KeyState state) {
    if (state != platform::KeyState::Pressed) return;
    record(app, "action", "zoom toggle requested", "global-shortcut");
    if (capture_active(app)) return;
    overlay_unavailable("toggle zoom");
}

void on_screenshot_shortcut(shell::App& app, platform::KeyState state) {
    if (state != platform::KeyState::Pressed) return;
    record(app, "action", "screenshot requested", "global-shortcut");
    logging::warn(logging::kLib, "Screenshot shortcut failed: {}", start_screenshot_unavailable());
}

void pin_from_clipboard(shell::App&, platform::KeyState state) {
    if (state != platform::KeyState::Pressed) return;
    logging::warn(logging::kPin, "Pin from clipboard failed: pinned images are not available yet");
}

void on_tray_icon_event(shell::App& app, const shell::TrayIconEvent& event) {
    if (event.kind != shell::TrayEventKind::Click || event.button != shell::MouseButton::Left ||
        !event.released) {
        return;
    }
    record(app, "session", "toggle drawing requested", "tray");
    toggle_drawing_mode(app);
}

void handle_tray_menu_event(shell::App& app, const std::string& id) {
    using Handler = void (*)(shell::App&);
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
         [](shell::App&) {
             logging::warn(logging::kLib, "Screenshot failed: {}", start_screenshot_unavailable());
         }},
        {"zoom", [](shell::App&) { overlay_unavailable("toggle zoom"); }},
        {"settings",
         [](shell::App&) {
             logging::warn(logging::kLib, "Failed to open settings window: not available yet");
         }},
        {"help",
         [](shell::App&) {
             logging::warn(logging::kLib, "Failed to open settings window: not available yet");
         }},
        {"about",
         [](shell::App&) {
             logging::warn(logging::kLib, "Failed to open settings window: not available yet");
         }},
        {"quit", [](shell::App& app) { request_quit(app, "tray", kTrayQuitWatchdog); }},
    };
    for (const auto& item : kItems) {
        if (item.id == id) return item.run(app);
    }
}

}  // namespace app
