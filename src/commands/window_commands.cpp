#include "commands/window_commands.hpp"

#include "base/log.hpp"
#include "commands/args.hpp"
#include "commands/services.hpp"
#include "overlay/window_utilities.hpp"

namespace commands {
namespace {

constexpr std::string_view kToolbarWindow = "the toolbar window";
constexpr std::string_view kOverlayPlacement = "overlay placement";
constexpr std::string_view kWindowStacking = "window stacking";

}  // namespace

void toolbar_follows_visibility_setting(shell::App&) {
    logging::debug(logging::kCommands, "Toolbar window: not available yet");
}

Reply set_toolbar_visible(shell::App&, const shell::Invoke& invoke) {
    Args args(invoke);
    if (auto visible = args.boolean("visible"); !visible) return tl::unexpected(visible.error());
    return not_available(kToolbarWindow);
}

Reply set_toolbar_popup(shell::App&, const shell::Invoke& invoke) {
    Args args(invoke);
    if (auto visible = args.boolean("visible"); !visible) return tl::unexpected(visible.error());
    for (auto key : {"x", "y", "width", "height"}) {
        if (auto value = args.optional_f64(key); !value) return tl::unexpected(value.error());
    }
    return not_available(kToolbarWindow);
}

Reply focus_overlay(shell::App&, const shell::Invoke&) {
    return not_available(kWindowStacking);
}

Reply set_overlay_ignore_cursor_events(shell::App&, const shell::Invoke& invoke) {
    Args args(invoke);
    if (auto ignore = args.boolean("ignore"); !ignore) return tl::unexpected(ignore.error());
    return not_available(kWindowStacking);
}

Reply raise_toolbar(shell::App&, const shell::Invoke&) {
    return not_available(kWindowStacking);
}

Reply reveal_settings_window(shell::App& app, const shell::Invoke&) {
    auto services = app.state<Services>();
    overlay::show_settings_window(app, std::nullopt, services->apply_brand_icons);
    return nullptr;
}

Reply is_pointer_over_toolbar_panel(shell::App&, const shell::Invoke&) {
    // Nothing native tracks the embedded panel; the page reads false as "not over it".
    return false;
}

Reply get_overlay_pointer_position(shell::App&, const shell::Invoke&) {
    return not_available(kOverlayPlacement);
}

Reply get_overlay_monitor_logical_bounds(shell::App&, const shell::Invoke&) {
    return not_available(kOverlayPlacement);
}

}  // namespace commands
