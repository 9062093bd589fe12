#pragma once

#include <optional>

namespace platform {

// The desktop's light or dark preference for applications.
enum class ColorScheme { NoPreference, PreferDark, PreferLight };

// The settings portal's org.freedesktop.appearance color-scheme when a portal answers
// on the session bus; else GSettings' org.gnome.desktop.interface color-scheme when
// that schema is installed; else none.
std::optional<ColorScheme> desktop_color_scheme();

std::optional<ColorScheme> portal_color_scheme();
std::optional<ColorScheme> gsettings_color_scheme();

}  // namespace platform
