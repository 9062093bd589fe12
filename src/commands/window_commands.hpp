#pragma once

#include "commands/reply.hpp"
#include "shell/shell.hpp"

namespace commands {

// While drawing or click-through, shows or hides the toolbar window to match the
// configured visibility at once.
void toolbar_follows_visibility_setting(shell::App& app);

Reply set_toolbar_visible(shell::App& app, const shell::Invoke& invoke);
Reply set_toolbar_popup(shell::App& app, const shell::Invoke& invoke);
Reply focus_overlay(shell::App& app, const shell::Invoke& invoke);
Reply set_overlay_ignore_cursor_events(shell::App& app, const shell::Invoke& invoke);
Reply raise_toolbar(shell::App& app, const shell::Invoke& invoke);
Reply reveal_settings_window(shell::App& app, const shell::Invoke& invoke);
Reply is_pointer_over_toolbar_panel(shell::App& app, const shell::Invoke& invoke);
Reply get_overlay_pointer_position(shell::App& app, const shell::Invoke& invoke);
Reply get_overlay_monitor_logical_bounds(shell::App& app, const shell::Invoke& invoke);

}  // namespace commands
