#include "app/context.hpp"

#include <string_view>

namespace app {
namespace {

// Granted to every window of ours. Left out on purpose: dialogs, global shortcuts
// and the opener, which no page uses (the core does those itself, and a page-level
// opener would sidestep the open_url allow-list); exiting the process, setting a
// window's title, decorations, size limits or icon, creating windows.
constexpr std::string_view kGranted[] = {
    // application information
    "app.version",
    "app.name",
    "app.identifier",
    "app.bundle_type",
    "app.shell_version",
    "app.supports_multiple_windows",
    "app.register_listener",
    "app.remove_listener",
    // event bus
    "event.listen",
    "event.unlisten",
    "event.emit",
    "event.emit_to",
    // window queries
    "window.get_all_windows",
    "window.scale_factor",
    "window.inner_position",
    "window.outer_position",
    "window.inner_size",
    "window.outer_size",
    "window.is_fullscreen",
    "window.is_minimized",
    "window.is_maximized",
    "window.is_focused",
    "window.is_decorated",
    "window.is_resizable",
    "window.is_maximizable",
    "window.is_minimizable",
    "window.is_closable",
    "window.is_visible",
    "window.is_enabled",
    "window.is_always_on_top",
    "window.title",
    "window.current_monitor",
    "window.primary_monitor",
    "window.monitor_from_point",
    "window.available_monitors",
    "window.cursor_position",
    "window.theme",
    "window.activity_name",
    "window.scene_identifier",
    "window.internal_toggle_maximize",
    // window changes
    "window.show",
    "window.hide",
    "window.close",
    "window.set_always_on_top",
    "window.set_focus",
    "window.set_ignore_cursor_events",
    "window.set_position",
    "window.set_size",
    "window.start_dragging",
    // web-view queries
    "webview.get_all_webviews",
    "webview.webview_position",
    "webview.webview_size",
    "webview.internal_toggle_devtools",
    // images
    "image.new",
    "image.from_bytes",
    "image.from_path",
    "image.rgba",
    "image.size",
    // menus
    "menu.new",
    "menu.append",
    "menu.prepend",
    "menu.insert",
    "menu.remove",
    "menu.remove_at",
    "menu.items",
    "menu.get",
    "menu.popup",
    "menu.create_default",
    "menu.set_as_app_menu",
    "menu.set_as_window_menu",
    "menu.set_as_help_menu_for_nsapp",
    "menu.set_as_windows_menu_for_nsapp",
    "menu.text",
    "menu.set_text",
    "menu.is_enabled",
    "menu.set_enabled",
    "menu.set_accelerator",
    "menu.is_checked",
    "menu.set_checked",
    "menu.set_icon",
    // tray
    "tray.new",
    "tray.get_by_id",
    "tray.remove_by_id",
    "tray.set_icon",
    "tray.set_icon_as_template",
    "tray.set_icon_with_as_template",
    "tray.set_menu",
    "tray.set_show_menu_on_left_click",
    "tray.set_temp_dir_path",
    "tray.set_title",
    "tray.set_tooltip",
    "tray.set_visible",
    // paths
    "path.basename",
    "path.dirname",
    "path.extname",
    "path.is_absolute",
    "path.join",
    "path.normalize",
    "path.resolve",
    "path.resolve_directory",
    // resource handles
    "resources.close",
    // start at login
    "autostart.enable",
    "autostart.disable",
    "autostart.is_enabled",
    // process
    "process.restart",
    // updater
    "updater.check",
    "updater.download",
    "updater.install",
    "updater.download_and_install",
};

}  // namespace

std::vector<shell::Permission> page_permissions() {
    std::vector<shell::Permission> table;
    table.reserve(std::size(kGranted));
    for (auto operation : kGranted) table.push_back({std::string(operation), "*"});
    return table;
}

shell::Context generate_context(std::span<const shell::PackedPage> pages) {
    shell::Context context;
    context.identity = {kProductName, kVersion, kIdentifier};

    shell::WindowOptions overlay;
    overlay.label = "overlay";
    overlay.url = "index.html";
    overlay.title = kProductName;
    overlay.width = 800;
    overlay.height = 600;
    overlay.visible = false;
    overlay.transparent = true;
    overlay.decorations = false;
    overlay.always_on_top = true;
    overlay.skip_taskbar = true;
    overlay.shadow = false;
    overlay.resizable = false;
    context.windows.push_back(overlay);

    // Our pages reach the core through 'self'; the image scheme serves pins and previews.
    context.csp = {
        {"default-src", {"'self'"}},
        {"style-src", {"'self'", "'unsafe-inline'"}},
        {"img-src", {"'self'", "data:", "quillora:", QUILLORA_RAW_HOST, QUILLORA_AVATAR_HOST}},
        {"connect-src", {"'self'", QUILLORA_RAW_HOST}},
    };
    context.updater = {{"endpoints", {QUILLORA_UPDATER_ENDPOINT}},
                       {"pubkey", QUILLORA_UPDATER_PUBKEY}};
    context.permissions = page_permissions();
    context.pages = pages;
    return context;
}

}  // namespace app
