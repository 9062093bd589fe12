#pragma once

// What the global shortcuts, the tray icon and the tray menu do. Everything here
// runs on the main thread.

#include <string>

#include "platform/global_keys.hpp"
#include "shell/shell.hpp"

namespace app {

// The common body of the drawing toggle (shortcut, icon, menu, a second launch).
void toggle_drawing_mode(shell::App& app);
void flip_penetration_mode(shell::App& app);

void on_toggle_drawing_shortcut(shell::App& app, platform::KeyState state);
void on_clear_drawing_shortcut(shell::App& app, platform::KeyState state);
void on_toggle_penetration_shortcut(shell::App& app, platform::KeyState state);
void on_zoom_shortcut(shell::App& app, platform::KeyState state);
void on_screenshot_shortcut(shell::App& app, platform::KeyState state);
void pin_from_clipboard(shell::App& app, platform::KeyState state);

void on_tray_icon_event(shell::App& app, const shell::TrayIconEvent& event);
void handle_tray_menu_event(shell::App& app, const std::string& id);

}  // namespace app
