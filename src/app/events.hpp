#pragma once

// What the program does with the shell's window and run events.

#include "shell/shell.hpp"

namespace app {

void handle_window_event(shell::App& app, shell::Window& window, shell::WindowEvent& event);
// Never prevents the exit.
void handle_run_event(shell::App& app, shell::RunEventKind kind);

}  // namespace app
