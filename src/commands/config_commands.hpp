#pragma once

#include <functional>

#include "commands/args.hpp"
#include "commands/reply.hpp"
#include "config/model.hpp"
#include "shell/shell.hpp"

namespace commands {

// Changes the live configuration and writes it, under the configuration lock: the
// change is kept only when the file was written, so memory never claims a value the
// disk does not hold. Returns a copy of what was stored, or the write's error.
base::Result<config::AppConfig> store_config(shell::App& app,
                                             const std::function<void(config::AppConfig&)>& change);

// "config-changed" with the whole configuration to every page.
shell::Result<void> emit_config_changed(shell::App& app, const config::AppConfig& config);

Reply get_config(shell::App& app, const shell::Invoke& invoke);
Reply save_general(shell::App& app, const shell::Invoke& invoke);
Reply save_line_widths(shell::App& app, const shell::Invoke& invoke);
Reply save_locale(shell::App& app, const shell::Invoke& invoke);
Reply save_toolbar_position(shell::App& app, const shell::Invoke& invoke);
Reply apply_app_theme(shell::App& app, const shell::Invoke& invoke);
Reply supports_autostart(shell::App& app, const shell::Invoke& invoke);
Reply is_portable(shell::App& app, const shell::Invoke& invoke);

}  // namespace commands
