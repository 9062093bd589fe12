#pragma once

#include <functional>
#include <optional>

#include "config/model.hpp"
#include "platform/color_scheme.hpp"
#include "shell/shell.hpp"

namespace app {

using DesktopScheme = std::function<std::optional<platform::ColorScheme>()>;

// "dark" and "light" as they stand; "system" from the desktop's preference, light
// where it states none (as the pages' own media query then reports).
shell::Theme resolve_native_theme(config::ThemePreference preference,
                                  const DesktopScheme& desktop = platform::desktop_color_scheme);

// Themes the settings window when it exists, then puts the brand icons on again.
void apply_native_theme(shell::App& app, config::ThemePreference preference);

}  // namespace app
