/*
 * Opens the settings window or brings back the one already there. An existing window goes to the
 * overlay helper with the asked tab; otherwise one is created from the options, and the configured
 * theme is applied only once creation has succeeded.
 */
#include "app/settings_window.hpp"

#include "app/language.hpp"
#include "app/setup_steps.hpp"
#include "app/theme.hpp"
#include "base/lock.hpp"
#include "base/log.hpp"
#include "config/state.hpp"
#include "overlay/window_utilities.hpp"

namespace app {

shell::WindowOptions settings_window_options(const std::optional<std::string>& tab, bool chinese) {
    shell::WindowOptions options;
    options.label = "settings";
    // The tab travels in the URL fragment: "general" gives index.html#settings/general.
    options.url = tab ? "index.html#settings/" + *tab : "index.html#settings";
    options.title = chinese ? "Quillora 设置" : "Quillora Settings";
    options.width = 660;
    options.height = 500;
    options.min_width = 540;
    options.min_height = 420;
    options.resizable = true;
    options.visible = false;
    options.centered = true;
    return options;
}

void open_settings_window(shell::App& app, const std::optional<std::string>& tab) {
    if (app.get_window("settings")) {
        overlay::show_settings_window(app, tab, setup_steps::apply_brand_icons);
        return;
    }
    auto created = app.create_window(settings_window_options(tab, UI_LANGUAGE_IS_CHINESE.load()));
    if (!created) {
        logging::warn(logging::kLib, "Failed to open settings window: {}", created.error());
        return;
    }
    // Copied out under the lock, which the inner block releases before the theme is applied.
    config::ThemePreference theme;
    {
        auto config = base::lock_or_recover(app.state<config::AppState>()->config);
        theme = config->general.theme;
    }
    apply_native_theme(app, theme);
}

}  // namespace app
