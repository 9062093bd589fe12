#pragma once

// What the program does with the shell's window and run events.

#include "shell/shell.hpp"

namespace app {

void handle_window_event(shell::App& app, shell::Window& window, shell::WindowEvent& event);
// The overlay lost the focus (no capture running): in drawing mode, after the grace
// time and unless the toolbar took it, the switch to click-through follows.
void on_overlay_focus_lost(shell::App& app);
// Never prevents the exit.
void handle_run_event(shell::App& app, shell::RunEventKind kind);

}  // namespace app
