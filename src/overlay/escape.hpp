#pragma once

namespace shell {
class App;
}

namespace overlay {

// Brings the Esc shortcut in line with the mode and the windows in use.
void spawn_escape_shortcut_sync(shell::App& app);

}  // namespace overlay
