/*
 * Builds the tray icon with its menu and tooltip, and puts the decoded brand image on the icon and
 * the settings window. The menu starts as a constant table, which tray_menu_model turns into plain
 * rows for one language and set of shortcuts, and build_tray_menu turns those rows into shell
 * items. create_tray_icon has to register the icon before it builds the menu, because
 * build_tray_menu looks the icon up by kTrayId and returns success without doing anything when it
 * is missing.
 */
#include "app/tray.hpp"

#include <spng.h>

#include "app/brand_icon.hpp"
#include "app/language.hpp"
#include "base/lock.hpp"
#include "base/log.hpp"
#include "config/state.hpp"

namespace app {
namespace {

// One table row; shortcut points to a member of Shortcuts, so the constant table can name a
// setting whose value is read later.
struct Labels {
    std::string_view id;
    std::string_view english;
    std::string_view chinese;
    std::string config::Shortcuts::*shortcut;  // null: no accelerator shown
};

// Top to bottom; an empty id is a separator.
constexpr Labels kMenu[] = {
    {"toggle_drawing", "Annotate", "标注", &config::Shortcuts::toggle_drawing},
    {"screenshot", "Screenshot", "截图", &config::Shortcuts::screenshot},
    {"zoom", "Zoom", "放大", &config::Shortcuts::zoom},
    {"", "", "", nullptr},
    {"settings", "Settings", "设置", nullptr},
    {"help", "Help", "帮助", nullptr},
    {"about", "About", "关于", nullptr},
    {"", "", "", nullptr},
    {"quit", "Quit", "退出", nullptr},
};

}  // namespace

std::vector<TrayEntry> tray_menu_model(bool chinese, const config::Shortcuts& shortcuts) {
    std::vector<TrayEntry> entries;
    for (const auto& row : kMenu) {
        TrayEntry entry{std::string(row.id), std::string(chinese ? row.chinese : row.english), {}};
        // For the zoom row this reads shortcuts.zoom; rows with a null pointer keep an empty
        // accelerator.
        if (row.shortcut != nullptr) entry.accelerator = shortcuts.*row.shortcut;
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::string tray_tooltip(bool chinese) {
    return chinese ? "Quillora - 屏幕标注工具" : "Quillora - Screen annotation";
}

base::Result<shell::Image> decode_brand_icon() {
    auto png = brand_icon_png();
    // Once this is non-null, each later return has to free it, so the error paths go through
    // failed.
    spng_ctx* context = spng_ctx_new(0);
    if (context == nullptr)
        return base::fail(base::AppError::other("cannot start the PNG decoder"));
    auto failed = [context](int code) -> base::Result<shell::Image> {
        spng_ctx_free(context);
        return base::fail(base::AppError::other(spng_strerror(code)));
    };
    if (int code = spng_set_png_buffer(context, png.data(), png.size())) return failed(code);
    spng_ihdr header{};
    if (int code = spng_get_ihdr(context, &header)) return failed(code);
    // A 32 by 32 image needs 32 * 32 * 4 = 4096 bytes at RGBA8, and the buffer must have its full
    // size before decoding.
    std::size_t size = 0;
    if (int code = spng_decoded_image_size(context, SPNG_FMT_RGBA8, &size)) return failed(code);
    shell::Image image{header.width, header.height, shell::Bytes(size)};
    if (int code = spng_decode_image(context, image.rgba.data(), size, SPNG_FMT_RGBA8, 0)) {
        return failed(code);
    }
    spng_ctx_free(context);
    return image;
}

shell::Result<shell::MenuItem> tray_item_with_accelerator(shell::App& app, std::string id,
                                                          std::string label,
                                                          std::string accelerator) {
    if (accelerator.empty()) return app.menu_item(std::move(id), std::move(label), true, {});
    // Copies id and label rather than moving them, since the retry below still needs both.
    auto item = app.menu_item(id, label, true, accelerator);
    if (item) return item;
    logging::warn(logging::kLib, "Tray menu cannot display shortcut {} for {}: {}", accelerator, id,
                  item.error());
    return app.menu_item(std::move(id), std::move(label), true, {});
}

shell::Result<void> build_tray_menu(shell::App& app) {
    // Read once, so the labels and the tooltip agree even if the language changes during the
    // rebuild.
    const bool chinese = UI_LANGUAGE_IS_CHINESE.load();
    auto tray = app.tray_by_id(kTrayId);
    if (!tray) return {};
    config::Shortcuts shortcuts;
    {
        // Copies the shortcuts inside this scope so that the config lock is released before the
        // menu items are built.
        auto state = app.state<config::AppState>();
        auto live = lock_or_recover(state->config);
        shortcuts = live->shortcuts;
    }
    shell::Menu menu;
    for (auto& entry : tray_menu_model(chinese, shortcuts)) {
        if (entry.id.empty()) {
            menu.push_back(shell::MenuItem::make_separator());
            continue;
        }
        auto item = tray_item_with_accelerator(app, std::move(entry.id), std::move(entry.label),
                                               std::move(entry.accelerator));
        // The new menu is installed only after every row is built, so a failure here leaves the
        // tray's current menu in place.
        if (!item) return tl::unexpected(item.error());
        menu.push_back(std::move(*item));
    }
    if (auto set = tray->set_menu(menu); !set) return set;
    return tray->set_tooltip(tray_tooltip(chinese));
}

shell::Result<void> create_tray_icon(shell::App& app) {
    auto icon = decode_brand_icon();
    if (!icon) return base::fail(icon.error());
    const bool chinese = UI_LANGUAGE_IS_CHINESE.load();
    shell::TrayIconOptions options;
    options.id = std::string(kTrayId);
    options.icon = std::move(*icon);
    options.tooltip = tray_tooltip(chinese);
    options.menu_on_left_click = false;
    if (auto created = app.create_tray_icon(options); !created) {
        return tl::unexpected(created.error());
    }
    (void)build_tray_menu(app);
    return {};
}

// The first failure is logged and ends the function, so a tray icon that refuses the image also
// leaves the settings window unchanged.
void apply_brand_icons(shell::App& app) {
    auto fail = [](const base::AppError& error) {
        logging::warn(logging::kTheme, "Failed to apply Windows brand icons: {}", error);
    };
    auto icon = decode_brand_icon();
    if (!icon) return fail(icon.error());
    if (auto tray = app.tray_by_id(kTrayId)) {
        if (auto set = tray->set_icon(*icon); !set) return fail(set.error());
    }
    if (auto settings = app.get_window("settings")) {
        if (auto set = settings->set_icon(*icon); !set) return fail(set.error());
    }
}

void hide_tray_icon(shell::App& app) {
    if (auto tray = app.tray_by_id(kTrayId)) (void)tray->set_visible(false);
}

}  // namespace app
