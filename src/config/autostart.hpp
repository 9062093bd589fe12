#pragma once

#include "config/state.hpp"
#include "shell/autostart.hpp"
#include "shell/shell.hpp"

namespace config {

// Brings the login registration to `wanted` (the autoStart just stored); when it cannot
// get there, takes the registration's state into the setting and saves it. Portable
// copies leave the registration alone. Never fails its caller.
void sync_autostart(shell::App& app, AppState& state, bool wanted);

// The same with the facility and the portable decision handed in.
void sync_autostart(shell::App& app, shell::Autostart& autostart, AppState& state, bool wanted,
                    bool portable);

}  // namespace config
