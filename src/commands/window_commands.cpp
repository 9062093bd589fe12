/*
 * Answers window requests that arrive as shell::Invoke calls, mostly by passing them on to overlay
 * functions. A handler with arguments reads them through Args first and returns the error before
 * touching a window, so a bad request changes nothing. The others reply null, or a value where one
 * is asked for. No state is kept here: the mode comes from overlay::current_mode at each call and
 * the toolbar setting from the shared AppState.
 */
#include "commands/window_commands.hpp"

#include "commands/args.hpp"
#include "commands/services.hpp"
#include "config/state.hpp"
#include "overlay/geometry.hpp"
#include "overlay/modes.hpp"
#include "overlay/stacking.hpp"
#include "overlay/toolbar_window.hpp"
#include "overlay/window_utilities.hpp"

namespace commands {
namespace {

bool drawing(shell::App& app) {
    return overlay::current_mode(app) == overlay::OverlayMode::Drawing;
}

}  // namespace

void toolbar_follows_visibility_setting(shell::App& app) {
    auto mode = overlay::current_mode(app);
    if (mode != overlay::OverlayMode::Drawing && mode != overlay::OverlayMode::Penetration) return;
    auto state = app.state<config::AppState>();
    // The temporary from lock_or_recover dies at the end of this statement, so nothing holds the
    // configuration while show_toolbar_window runs below.
    auto visibility = base::lock_or_recover(state->config)->general.toolbar_visibility;
    overlay::show_toolbar_window(app, visibility == config::ToolbarVisibility::Always);
}

Reply set_toolbar_visible(shell::App& app, const shell::Invoke& invoke) {
    Args args(invoke);
    auto visible = args.boolean("visible");
    if (!visible) return tl::unexpected(visible.error());
    overlay::show_toolbar_window(app, *visible);
    return nullptr;
}

Reply set_toolbar_popup(shell::App& app, const shell::Invoke& invoke) {
    Args args(invoke);
    overlay::ToolbarPopupRequest request;
    auto visible = args.boolean("visible");
    if (!visible) return tl::unexpected(visible.error());
    request.visible = *visible;
    // Pairs each JSON key with the field it fills, so the loop treats all four alike. A key that
    // fails to read returns before position_toolbar_popup, so a half-filled request never reaches
    // the popup.
    std::pair<const char*, std::optional<double>*> keys[] = {{"x", &request.x},
                                                             {"y", &request.y},
                                                             {"width", &request.width},
                                                             {"height", &request.height}};
    for (auto [key, field] : keys) {
        auto value = args.optional_f64(key);
        if (!value) return tl::unexpected(value.error());
        *field = *value;
    }
    overlay::position_toolbar_popup(app, request);
    return nullptr;
}

Reply focus_overlay(shell::App& app, const shell::Invoke&) {
    if (!drawing(app)) return nullptr;
    // The pins are raised only after set_focus has succeeded; a missing window or a refused focus
    // leaves the stacking as it was and still replies null.
    if (auto window = app.get_window("overlay"); window && window->set_focus()) {
        overlay::raise_all_pins(app);
    }
    return nullptr;
}

Reply set_overlay_ignore_cursor_events(shell::App& app, const shell::Invoke& invoke) {
    Args args(invoke);
    auto ignore = args.boolean("ignore");
    if (!ignore) return tl::unexpected(ignore.error());
    // Tested after the argument, so a malformed request is an error in every mode, while a valid
    // one outside Drawing is accepted without effect.
    if (!drawing(app)) return nullptr;
    // The result is dropped on purpose: the toolbar is restacked below even when the overlay is
    // missing or the call failed.
    if (auto window = app.get_window("overlay")) (void)window->set_ignore_cursor_events(*ignore);
    overlay::restack_toolbar_above_overlay(app);
    return nullptr;
}

Reply raise_toolbar(shell::App& app, const shell::Invoke&) {
    overlay::restack_toolbar_above_overlay(app);
    return nullptr;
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

Reply get_overlay_pointer_position(shell::App& app, const shell::Invoke&) {
    return ReplyJson(overlay::get_overlay_pointer_position(app));
}

Reply get_overlay_monitor_logical_bounds(shell::App& app, const shell::Invoke&) {
    return ReplyJson(overlay::get_overlay_monitor_logical_bounds(app));
}

}  // namespace commands
