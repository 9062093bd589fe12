/*
 * These helpers look windows up by label at call time and keep no state; a settings window that
 * does not exist ends its call quietly.
 */
#include "overlay/window_utilities.hpp"

namespace overlay {

void show_settings_window(shell::App& app, const std::optional<std::string>& tab,
                          const std::function<void(shell::App&)>& apply_brand_icons) {
    auto settings = app.get_window("settings");
    if (!settings) return;
    (void)settings->show();
    (void)settings->set_focus();
    if (apply_brand_icons) apply_brand_icons(app);
    if (tab) (void)app.emit_to("settings", "switch-tab", shell::Json(*tab));
}

shell::Result<void> emit_to_overlay(shell::App& app, std::string_view event) {
    return app.emit_to("overlay", event, nullptr);
}

std::optional<std::uint64_t> first_window_hwnd(shell::App& app,
                                               std::span<const std::string_view> labels) {
    for (auto label : labels) {
        auto window = app.get_window(label);
        if (!window) continue;
        // An id of 0 counts as having no native window, so the search moves on to the next label.
        if (auto id = window->native_id(); id != 0) return id;
    }
    return std::nullopt;
}

}  // namespace overlay
