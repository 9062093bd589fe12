#pragma once

// The settings window: created hidden on the first request (its page reveals it
// once it has painted), shown and switched to the asked tab on later ones.

#include <optional>
#include <string>

#include "shell/shell.hpp"

namespace app {

// The options the window is created with, for the tab asked for (none: the page's own).
shell::WindowOptions settings_window_options(const std::optional<std::string>& tab, bool chinese);

// Main thread. A failure is logged; the next request tries again.
void open_settings_window(shell::App& app, const std::optional<std::string>& tab = std::nullopt);

}  // namespace app
