/*
 * Routes each window event through a table keyed by event kind and window kind. The window's label
 * gives its kind, the first matching row runs, and a pair without a row does nothing. Rows either
 * act on the window itself, call into the overlay or pin code, or ask for the overlay's Esc
 * shortcut to be brought back in step. Run events take a separate path that gives up the cursor
 * clip, the shortcuts and the tray icon as the program ends.
 */
#include "app/events.hpp"

#include <string_view>

#include "app/global_shortcuts.hpp"
#include "app/tray.hpp"
#include "capture/end.hpp"
#include "capture/state.hpp"
#include "config/state.hpp"
#include "overlay/cursor_clip.hpp"
#include "overlay/escape.hpp"
#include "overlay/focus.hpp"
#include "overlay/geometry.hpp"
#include "overlay/modes.hpp"
#include "overlay/stacking.hpp"
#include "overlay/toolbar_window.hpp"
#include "pin/reveal.hpp"

namespace app {
namespace {

using shell::WindowEventKind;

enum class Kind { Overlay, Toolbar, Settings, Pin, Other };

// The fixed labels must match whole, while pins match by prefix: "pin-7" is a Pin, but "pin" falls
// through to Other, which no rule mentions.
Kind kind_of(const std::string& label) {
    if (label == "overlay") return Kind::Overlay;
    if (label == "toolbar") return Kind::Toolbar;
    if (label == "settings") return Kind::Settings;
    if (label.size() >= 4 && label.starts_with("pin-")) return Kind::Pin;
    return Kind::Other;
}

bool capture_active(shell::App& app) {
    return app.state<capture::CaptureState>()->active.load();
}

void close_overlay(shell::App& app, shell::Window& window, shell::WindowEvent& event) {
    // Set before the branch, so the window survives the close request whether a capture is running
    // or not.
    event.prevent_close = true;
    if (capture_active(app)) {
        auto capture = app.state<capture::CaptureState>();
        // The current generation goes along to say which capture session is meant to finish.
        capture::finish_capture_session(app, capture->generation.load(), true);
        return;
    }
    // Only the window goes: the mode, the toolbar and the drawings stay as they are.
    (void)window.hide();
}

void settings_focused(shell::App& app) {
    apply_brand_icons(app);
    overlay::spawn_escape_shortcut_sync(app);
}

void overlay_unfocused(shell::App& app) {
    // Focus lost during a capture is ignored, so the overlay's usual focus-loss handling does not
    // run in the middle of one.
    if (capture_active(app)) return;
    overlay::on_overlay_focus_lost(app);
}

using Action = void (*)(shell::App&, shell::Window&, shell::WindowEvent&);

struct Rule {
    WindowEventKind event;
    Kind window;
    Action action;
};

void resync(shell::App& app, shell::Window&, shell::WindowEvent&) {
    overlay::spawn_escape_shortcut_sync(app);
}

// The first match ends the search, so a second row for the same pair would never run. Settings and
// pins have no CloseRequested row, which leaves prevent_close as the shell set it.
constexpr Rule kRules[] = {
    {WindowEventKind::CloseRequested, Kind::Overlay, close_overlay},
    {WindowEventKind::CloseRequested, Kind::Toolbar,
     [](shell::App&, shell::Window& window, shell::WindowEvent& event) {
         event.prevent_close = true;
         (void)window.hide();
     }},
    {WindowEventKind::Destroyed, Kind::Settings, resync},
    {WindowEventKind::Destroyed, Kind::Pin,
     [](shell::App& app, shell::Window& window, shell::WindowEvent& event) {
         // The pin's own handling comes first; the Esc sync is requested once that call has
         // returned.
         pin::on_pin_window_destroyed(app, window.label());
         resync(app, window, event);
     }},
    {WindowEventKind::Focused, Kind::Overlay,
     [](shell::App& app, shell::Window&, shell::WindowEvent&) {
         overlay::reapply_overlay_transparency(app);
         // Window managers raise the window they focus: over the toolbar, which was just
         // mapped below it without focus.
         overlay::restack_toolbar_above_overlay(app);
     }},
    {WindowEventKind::Focused, Kind::Settings,
     [](shell::App& app, shell::Window&, shell::WindowEvent&) { settings_focused(app); }},
    {WindowEventKind::Focused, Kind::Pin, resync},
    {WindowEventKind::Unfocused, Kind::Overlay,
     [](shell::App& app, shell::Window&, shell::WindowEvent&) { overlay_unfocused(app); }},
    {WindowEventKind::Unfocused, Kind::Settings, resync},
    {WindowEventKind::Unfocused, Kind::Pin, resync},
    {WindowEventKind::PageGone, Kind::Overlay,
     [](shell::App& app, shell::Window&, shell::WindowEvent&) {
         overlay::on_overlay_page_gone(app);
     }},
    {WindowEventKind::ScaleFactorChanged, Kind::Overlay,
     [](shell::App& app, shell::Window&, shell::WindowEvent&) {
         overlay::reapply_overlay_transparency(app);
     }},
};

}  // namespace

void handle_window_event(shell::App& app, shell::Window& window, shell::WindowEvent& event) {
    Kind kind = kind_of(window.label());
    for (const auto& rule : kRules) {
        if (rule.event == event.kind && rule.window == kind) return rule.action(app, window, event);
    }
}

void handle_run_event(shell::App& app, shell::RunEventKind kind) {
    if (kind == shell::RunEventKind::ExitRequested) {
        // Only the cursor clip goes at this stage; shortcuts and tray icon stay until Exit
        // arrives.
        overlay::release_cursor_clip(app);
        return;
    }
    if (kind != shell::RunEventKind::Exit) return;
    unregister_all_shortcuts(app);
    hide_tray_icon(app);
    // The pointer is never left fenced in once the loop ends.
    overlay::release_cursor_clip(app);
}

}  // namespace app
