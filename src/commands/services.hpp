#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "config/model.hpp"
#include "shell/shell.hpp"

namespace commands {

// What the command bodies use of the layers above and beside them, handed over once
// at start-up as a managed state object. The desktop-facing parts are seams so the
// bodies can be tested without a desktop.
struct Services {
    // Rebuilds the tray menu from the live shortcuts in the native language; does
    // nothing while there is no tray icon.
    std::function<shell::Result<void>(shell::App&)> build_tray_menu;
    std::function<void(shell::App&, config::ThemePreference)> apply_native_theme;
    std::function<void(shell::App&)> apply_brand_icons;
    std::function<void(shell::App&, bool)> sync_autostart;
    // Replaces every registration by the live configuration's bindings.
    std::function<void(shell::App&)> register_global_shortcuts;
    // Hands an address to the desktop's default handler.
    std::function<shell::Result<void>(const std::string&)> open_url;
    // Shows a file in the desktop's file manager.
    std::function<shell::Result<void>(const std::string&)> reveal_file;
};

}  // namespace commands
