#pragma once

// Esc as a global shortcut while the overlay lets input pass (click-through or
// preserved drawings), so the user can still leave those modes from the keyboard.

#include <memory>
#include <mutex>
#include <string_view>

#include "config/model.hpp"
#include "platform/global_keys.hpp"

namespace shell {
class App;
class Window;
}  // namespace shell

namespace overlay {

inline constexpr std::string_view kEscapeAccelerator = "Esc";

// Queues one sync_escape_shortcut on the main loop, after the caller's own work;
// several in a row each recompute from the state of their moment, the last one wins.
void spawn_escape_shortcut_sync(shell::App& app);
// Registers or unregisters Esc to match the mode and the windows in use.
void sync_escape_shortcut(shell::App& app);
// Serialises the runs of sync_escape_shortcut.
std::mutex& escape_sync_lock();

// "settings" exists and has the focus, or is visible and not minimised.
bool is_settings_window_in_use(shell::App& app);
// The first "pin-…" window that has the focus.
std::shared_ptr<shell::Window> focused_pin_window(shell::App& app);
// One of the six configured shortcuts is Esc itself.
bool is_escape_bound_by_user(const config::Shortcuts& shortcuts);

// The handler of the Esc registration (main thread); acts on a key press.
void handle_escape_shortcut(shell::App& app, platform::KeyState state);

}  // namespace overlay
