#include "app/context.hpp"

#include <string_view>

#include "app/brand_icon.hpp"
#include "capture/png.hpp"

namespace app {
namespace {

// Granted to every window of ours: exactly the operations this shell serves (its own and
// its plugins'), which the shell checks when it is built. The rest of the usual set
// (menus, trays, images, paths, more window queries) is served by nothing here, so it is
// not granted. Left out on purpose:
// dialogs, global shortcuts and the opener, which no page uses (the core does those
// itself, and a page-level opener would sidestep the open_url allow-list); exiting the
// process, setting a window's title, decorations, size limits or icon, creating windows.
constexpr std::string_view kGranted[] = {
    // application information
    "app.version",
    "app.name",
    "app.identifier",
    // event bus
    "event.listen",
    "event.unlisten",
    "event.emit",
    "event.emit_to",
    // window queries
    "window.label",
    "window.scale_factor",
    "window.outer_position",
    "window.inner_size",
    "window.is_focused",
    "window.is_visible",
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
    // start at login
    "autostart.enable",
    "autostart.disable",
    "autostart.is_enabled",
    // updates: the page sees versions and progress, never the downloaded bytes
    "updater.check",
    "updater.download",
    "updater.install",
    // process
    "process.restart",
};

}  // namespace

std::vector<shell::Permission> page_permissions() {
    std::vector<shell::Permission> table;
    table.reserve(std::size(kGranted));
    for (auto operation : kGranted) table.push_back({std::string(operation), "*"});
    return table;
}

shell::Image default_window_icon() {
    auto decoded = capture::decode_png(window_icon_png(), 32 * 32);
    // The file is ours and checked by the tests; a broken one leaves the toolkit's icon.
    if (!decoded) return {};
    return {decoded->width, decoded->height, std::move(decoded->rgba)};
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
    // The frozen screen of a capture shows beneath the selection page.
    overlay.backdrop = true;
    context.windows.push_back(overlay);

    // Our pages reach the core through 'self'; the image scheme serves pins and previews.
    context.csp = {
        {"default-src", {"'self'"}},
        {"style-src", {"'self'", "'unsafe-inline'"}},
        {"img-src", {"'self'", "data:", "quillora:", QUILLORA_RAW_HOST, QUILLORA_AVATAR_HOST}},
        {"connect-src", {"'self'", QUILLORA_RAW_HOST}},
        // No form, base address or plugin content may take a page anywhere.
        {"form-action", {"'none'"}},
        {"base-uri", {"'none'"}},
        {"object-src", {"'none'"}},
    };
    context.updater = {{"endpoints", {QUILLORA_UPDATER_ENDPOINT}},
                       {"pubkey", QUILLORA_UPDATER_PUBKEY}};
    context.permissions = page_permissions();
    context.pages = pages;
    context.default_icon = default_window_icon();
    return context;
}

}  // namespace app
