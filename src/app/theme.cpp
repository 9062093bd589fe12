/*
 * Turns a theme preference into a concrete light or dark theme and puts it on the settings window,
 * asking the desktop only when the preference is System.
 */
#include "app/theme.hpp"

#include "app/setup_steps.hpp"

namespace app {

shell::Theme resolve_native_theme(config::ThemePreference preference,
                                  const DesktopScheme& desktop) {
    switch (preference) {
        case config::ThemePreference::Dark:
            return shell::Theme::Dark;
        case config::ThemePreference::Light:
            return shell::Theme::Light;
        case config::ThemePreference::System:
            break;
    }
    // An empty optional never equals PreferDark, so a desktop that states nothing takes the light
    // branch.
    auto scheme = desktop();
    return scheme == platform::ColorScheme::PreferDark ? shell::Theme::Dark : shell::Theme::Light;
}

void apply_native_theme(shell::App& app, config::ThemePreference preference) {
    if (auto settings = app.get_window("settings")) {
        // A window manager that will not take the hint leaves an ordinary frame.
        (void)settings->set_theme(resolve_native_theme(preference));
    }
    setup_steps::apply_brand_icons(app);
}

}  // namespace app
