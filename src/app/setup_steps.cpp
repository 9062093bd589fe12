#include "app/setup_steps.hpp"

#include "app/theme.hpp"
#include "app/tool_window.hpp"
#include "base/log.hpp"
#include "config/autostart.hpp"
#include "overlay/cover.hpp"

namespace app::setup_steps {
namespace {

void not_yet(const char* step) {
    logging::debug(logging::kLib, "{}: not available yet", step);
}

}  // namespace

void sync_autostart(shell::App& app, config::AppState& state, bool enabled) {
    config::sync_autostart(app, state, enabled);
}
shell::Result<void> create_tray_icon(shell::App&) {
    not_yet("Tray icon");
    return {};
}
void install_tray_handlers(shell::App&) {
    not_yet("Tray handlers");
}
void apply_native_theme(shell::App& app, config::ThemePreference theme) {
    app::apply_native_theme(app, theme);
}
void apply_brand_icons(shell::App&) {
    not_yet("Brand icons");
}
shell::Result<void> build_tray_menu(shell::App&) {
    not_yet("Tray menu");
    return {};
}
void configure_overlay_tool_window(shell::App& app) {
    app::configure_overlay_tool_window(app);
}
void cover_cursor_monitor(shell::App& app) {
    overlay::cover_cursor_monitor(app);
}
void register_global_shortcuts(shell::App&) {
    not_yet("Global shortcuts");
}
void install_console_handler(shell::App&) {
    not_yet("Console-control handler");
}
void start_parent_watch(shell::App&) {
    not_yet("Parent-process watch");
}

}  // namespace app::setup_steps
