#pragma once

#include "config/model.hpp"
#include "config/state.hpp"
#include "shell/shell.hpp"

// Steps of the setup hook whose subsystems arrive with later work. Each is named after
// its operation and, until then, only says at DEBUG that it did nothing.
namespace app::setup_steps {

void sync_autostart(shell::App& app, config::AppState& state, bool enabled);
// Fails only where the hook must stop (the icon cannot be decoded or created).
shell::Result<void> create_tray_icon(shell::App& app);
void install_tray_handlers(shell::App& app);
void apply_native_theme(shell::App& app, config::ThemePreference theme);
void configure_overlay_tool_window(shell::App& app);
void cover_cursor_monitor(shell::App& app);
void register_global_shortcuts(shell::App& app);
void install_console_handler(shell::App& app);
void start_parent_watch(shell::App& app);

}  // namespace app::setup_steps
