#pragma once

#include "config/model.hpp"
#include "config/state.hpp"
#include "shell/shell.hpp"

// Steps of the setup hook, each named after its operation, as the command bodies reach
// them too.
namespace app::setup_steps {

void sync_autostart(shell::App& app, config::AppState& state, bool enabled);
// Fails only where the hook must stop (the icon cannot be decoded or created).
shell::Result<void> create_tray_icon(shell::App& app);
void install_tray_handlers(shell::App& app);
void apply_native_theme(shell::App& app, config::ThemePreference theme);
void apply_brand_icons(shell::App& app);
// Does nothing while there is no tray icon.
shell::Result<void> build_tray_menu(shell::App& app);
void configure_overlay_tool_window(shell::App& app);
void cover_cursor_monitor(shell::App& app);
void register_global_shortcuts(shell::App& app);
void install_console_handler(shell::App& app);
void start_parent_watch(shell::App& app);

}  // namespace app::setup_steps
