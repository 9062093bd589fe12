/*
 * Gives the setup hook and the command services one set of plain functions for the start-up
 * operations. Apart from the tray handlers, which attach two callbacks to the shell, each function
 * passes its arguments straight to the module that does the work.
 */
#include "app/setup_steps.hpp"

#include "app/actions.hpp"
#include "app/global_shortcuts.hpp"
#include "app/quit.hpp"
#include "app/theme.hpp"
#include "app/tool_window.hpp"
#include "app/tray.hpp"
#include "config/autostart.hpp"
#include "overlay/cover.hpp"

namespace app::setup_steps {
void sync_autostart(shell::App& app, config::AppState& state, bool enabled) {
    config::sync_autostart(app, state, enabled);
}
shell::Result<void> create_tray_icon(shell::App& app) {
    // The app:: prefix matters here and in the functions like it: without it the name would
    // resolve to this very function, which would call itself without end.
    return app::create_tray_icon(app);
}
void install_tray_handlers(shell::App& app) {
    app.on_tray_icon_event(on_tray_icon_event);
    app.on_menu_event(handle_tray_menu_event);
}
void apply_native_theme(shell::App& app, config::ThemePreference theme) {
    app::apply_native_theme(app, theme);
}
void apply_brand_icons(shell::App& app) {
    app::apply_brand_icons(app);
}
shell::Result<void> build_tray_menu(shell::App& app) {
    return app::build_tray_menu(app);
}
void configure_overlay_tool_window(shell::App& app) {
    app::configure_overlay_tool_window(app);
}
void cover_cursor_monitor(shell::App& app) {
    overlay::cover_cursor_monitor(app);
}
void register_global_shortcuts(shell::App& app) {
    app::register_global_shortcuts(app);
}
void install_console_handler(shell::App& app) {
    app::install_console_handler(app);
}
void start_parent_watch(shell::App& app) {
    app::start_parent_watch(app);
}

}  // namespace app::setup_steps
