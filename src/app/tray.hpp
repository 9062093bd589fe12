#pragma once

// The tray icon "main": its menu and tooltip in the native language, the shortcut
// hints beside three items, and the brand icon.

#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "config/model.hpp"
#include "shell/shell.hpp"

namespace app {

inline constexpr std::string_view kTrayId = "main";

// One row of the menu before the shell builds it.
struct TrayEntry {
    std::string id;  // empty for a separator
    std::string label;
    std::string accelerator;
};
std::vector<TrayEntry> tray_menu_model(bool chinese, const config::Shortcuts& shortcuts);
std::string tray_tooltip(bool chinese);

// The embedded PNG as RGBA pixels.
base::Result<shell::Image> decode_brand_icon();

// A setup step: decodes the icon and creates the tray icon (either failing stops the
// setup), then builds its menu (a failure there is dropped).
shell::Result<void> create_tray_icon(shell::App& app);
// Rebuilds the menu and tooltip from the live shortcuts and the native language;
// success without an icon.
shell::Result<void> build_tray_menu(shell::App& app);
// An item with its shortcut shown; an accelerator the menu cannot show is dropped
// with a warning and the item built without it.
shell::Result<shell::MenuItem> tray_item_with_accelerator(shell::App& app, std::string id,
                                                          std::string label,
                                                          std::string accelerator);
// The brand icon on the tray icon and the settings window, when they exist.
void apply_brand_icons(shell::App& app);
// Makes the icon invisible; it stays registered. Main thread.
void hide_tray_icon(shell::App& app);

}  // namespace app
