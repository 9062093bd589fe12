/*
 * Reads and saves the application's configuration for pages, and applies what follows from a
 * change. The saving commands share one path: decode the arguments, adjust them where needed, then
 * let store_config write the file and replace the live copy under one lock. Side effects such as
 * the change event, the tray menu or the native theme come after that, so a rejected argument or a
 * failed write leaves them undone. Hooks in Services may be unset and are tested before each call.
 */
#include "commands/config_commands.hpp"

#include <array>

#include <fmt/format.h>

#include "base/log.hpp"
#include "commands/services.hpp"
#include "commands/window_commands.hpp"
#include "config/file.hpp"
#include "config/language.hpp"
#include "config/normalize.hpp"
#include "config/reader.hpp"
#include "config/state.hpp"
#include "config/writer.hpp"
#include "platform/portable.hpp"

namespace commands {
namespace {

using logging::kCommands;

// The values read_theme accepts. Its error text spells the names out separately, so a new theme
// has to be added in both places.
constexpr std::array<config::ThemePreference, 3> kThemes = {
    config::ThemePreference::Dark, config::ThemePreference::Light, config::ThemePreference::System};

// The lock is held only while cloning, so callers can serialise, emit or compare without blocking
// others.
config::AppConfig live_copy(shell::App& app) {
    auto state = app.state<config::AppState>();
    auto live = base::lock_or_recover(state->config);
    return config::clone_app_config(*live);
}

// A failed event is only logged, because the configuration is already stored when this is called
// and the save itself has succeeded.
void emit_or_warn(shell::App& app, const config::AppConfig& config) {
    if (auto emitted = emit_config_changed(app, config); !emitted) {
        logging::warn(kCommands, "Failed to emit config-changed: {}", emitted.error().display());
    }
}

// Separates two mistakes: a value that is not a string, such as 3, is reported as a wrong type,
// while a string matching no theme exactly is reported as an unknown variant.
Decoded<config::ThemePreference> read_theme(const Args& args) {
    auto found = args.value("preference");
    if (!found) return tl::unexpected(found.error());
    const Value& value = **found;
    if (value.kind != Value::Kind::String) {
        return Args::fail(args.invalid(
            "preference", fmt::format("invalid type: {}, expected enum ThemePreference",
                                      base::json::describe(value))));
    }
    for (auto theme : kThemes) {
        if (config::to_string(theme) == value.string) return theme;
    }
    return Args::fail(args.invalid(
        "preference", fmt::format("unknown variant `{}`, expected one of `dark`, `light`, `system`",
                                  value.string)));
}

}  // namespace

base::Result<config::AppConfig> store_config(
    shell::App& app, const std::function<void(config::AppConfig&)>& change) {
    auto state = app.state<config::AppState>();
    auto path = config::config_path(app);
    // Held until return, file write included, so two saves cannot both start from the same old
    // values and lose one change. The callback runs under this lock and must not lock the
    // configuration itself.
    auto live = base::lock_or_recover(state->config);
    config::AppConfig candidate = config::clone_app_config(*live);
    change(candidate);
    if (auto saved = config::save_config(path, candidate); !saved) {
        // Logged before the next line moves the error away.
        config::log_save_failure(saved.error());
        return tl::unexpected(std::move(saved.error()));
    }
    *live = candidate;
    return candidate;
}

shell::Result<void> emit_config_changed(shell::App& app, const config::AppConfig& config) {
    return app.emit("config-changed", shell::Json(config::app_config_to_value(config)));
}

// The text form is built only as a check and then discarded. The value returned comes from the
// same copy, so what was checked is what the page gets.
Reply get_config(shell::App& app, const shell::Invoke&) {
    auto copy = live_copy(app);
    // The writer refuses text that is not UTF-8; its message is the rejection.
    if (auto text = config::app_config_to_json(copy); !text) return tl::unexpected(text.error());
    return config::app_config_to_value(copy);
}

Reply save_general(shell::App& app, const shell::Invoke& invoke) {
    Args args(invoke);
    auto general = args.record<config::GeneralConfig>(
        "general", [](const Value& v) { return config::parse_general_config(v); });
    if (!general) return tl::unexpected(general.error());
    // Normalised before storing, so the file, memory and the event all hold the adjusted values.
    config::normalize_general_config(*general);

    // Replaces the whole general section, locale and line widths included, so the page has to send
    // all of it.
    auto stored = store_config(app, [&](config::AppConfig& c) { c.general = *general; });
    if (!stored) return tl::unexpected(stored.error());

    auto services = app.state<Services>();
    if (services->sync_autostart) services->sync_autostart(app, stored->general.auto_start);
    // Read afresh after the autostart hook instead of reusing `stored`, so the event and the theme
    // reflect what is live at this moment.
    auto copy = live_copy(app);
    emit_or_warn(app, copy);
    toolbar_follows_visibility_setting(app);
    if (services->apply_native_theme) services->apply_native_theme(app, copy.general.theme);
    logging::info(kCommands, "General config saved");
    return nullptr;
}

Reply save_line_widths(shell::App& app, const shell::Invoke& invoke) {
    Args args(invoke);
    auto widths = args.record<config::LineWidthsConfig>(
        "lineWidths", [](const Value& v) { return config::parse_line_widths(v); });
    if (!widths) return tl::unexpected(widths.error());
    // Snaps the four widths in place through pointers to the fields.
    for (std::uint32_t* width :
         {&widths->stroke, &widths->highlighter, &widths->eraser, &widths->text}) {
        *width = config::snap_line_width(*width);
    }
    // Compared after snapping, so a request that snaps to the widths already held writes no file
    // and sends no event.
    if (live_copy(app).general.line_widths == *widths) return nullptr;

    auto stored = store_config(app, [&](config::AppConfig& c) { c.general.line_widths = *widths; });
    if (!stored) return tl::unexpected(stored.error());
    emit_or_warn(app, *stored);
    logging::info(kCommands, "Line widths saved");
    return nullptr;
}

Reply save_locale(shell::App& app, const shell::Invoke& invoke) {
    Args args(invoke);
    auto locale = args.string("locale");
    if (!locale) return tl::unexpected(locale.error());

    auto stored = store_config(app, [&](config::AppConfig& c) { c.general.locale = *locale; });
    if (!stored) return tl::unexpected(stored.error());
    // Any locale beginning with "zh" counts, so "zh-CN" gives true and "en" gives false.
    bool chinese = locale->size() >= 2 && locale->starts_with("zh");
    config::UI_LANGUAGE_IS_CHINESE.store(chinese);

    auto services = app.state<Services>();
    if (services->build_tray_menu) {
        // The locale is already stored here, so an error from the menu reaches the page while the
        // new locale stays in place.
        if (auto menu = services->build_tray_menu(app); !menu) return tl::unexpected(menu.error());
    }
    // The title is changed only if the settings window exists; a failure is logged and does not
    // fail the command.
    if (auto settings = app.get_window("settings")) {
        auto titled = settings->set_title(chinese ? "Quillora 设置" : "Quillora Settings");
        if (!titled)
            logging::warn(kCommands, "Failed to set settings window title: {}", titled.error());
    }
    logging::info(kCommands, "Locale changed to {}", *locale);
    return nullptr;
}

Reply save_toolbar_position(shell::App& app, const shell::Invoke& invoke) {
    Args args(invoke);
    auto position = args.optional_value("position");
    if (!position) return tl::unexpected(position.error());
    std::optional<config::ToolbarPositionConfig> slot;
    // The slot stays empty when no position was sent or when parsing yields none, and storing an
    // empty slot clears the saved position.
    if (*position != nullptr) {
        auto read = config::parse_toolbar_position(**position);
        // The parse error is wrapped again so that the message names the argument.
        if (!read) return Args::fail(args.invalid("position", read.error().payload_text()));
        if (*read) slot = config::normalize_toolbar_position(**read);
    }
    auto standalone = args.boolean("standalone");
    if (!standalone) return tl::unexpected(standalone.error());

    // `standalone` picks which of the two saved positions is replaced; the other keeps its value.
    auto stored = store_config(app, [&](config::AppConfig& c) {
        (*standalone ? c.ui.toolbar_window_position : c.ui.toolbar_position) = slot;
    });
    if (!stored) return tl::unexpected(stored.error());
    return nullptr;
}

// Applies the theme to the native side without saving it or announcing a change; save_general is
// what makes a theme last.
Reply apply_app_theme(shell::App& app, const shell::Invoke& invoke) {
    Args args(invoke);
    auto theme = read_theme(args);
    if (!theme) return tl::unexpected(theme.error());
    auto services = app.state<Services>();
    if (services->apply_native_theme) services->apply_native_theme(app, *theme);
    return nullptr;
}

// The exact opposite of is_portable: autostart is offered only when there is no portable root.
Reply supports_autostart(shell::App&, const shell::Invoke&) {
    return !platform::portable_root().has_value();
}

Reply is_portable(shell::App&, const shell::Invoke&) {
    return platform::portable_root().has_value();
}

}  // namespace commands
