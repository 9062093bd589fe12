/*
 * Binds the configured key texts to their actions through the desktop's global keys, working from
 * one table. Registration copies the texts out of the live configuration, then clears and rebuilds
 * all bindings in a single step on the main thread. A binding that fails is skipped and the rest
 * still go ahead.
 */
#include "app/global_shortcuts.hpp"

#include "app/actions.hpp"
#include "base/lock.hpp"
#include "base/log.hpp"
#include "config/state.hpp"
#include "overlay/escape.hpp"
#include "platform/accelerator.hpp"

namespace app {

// The member pointer lets one loop read each text from any Shortcuts value, so a new shortcut
// needs a row here and a matching array size.
const std::array<ShortcutBinding, 6> kShortcutBindings = {{
    {"toggleDrawing", "toggle_drawing", &config::Shortcuts::toggle_drawing,
     on_toggle_drawing_shortcut, true},
    {"clearDrawing", "clear_drawing", &config::Shortcuts::clear_drawing, on_clear_drawing_shortcut,
     false},
    {"togglePenetration", "toggle_penetration", &config::Shortcuts::toggle_penetration,
     on_toggle_penetration_shortcut, true},
    {"screenshot", "screenshot", &config::Shortcuts::screenshot, on_screenshot_shortcut, true},
    {"pinFromClipboard", "pin_from_clipboard", &config::Shortcuts::pin_from_clipboard,
     pin_from_clipboard, true},
    {"zoom", "zoom", &config::Shortcuts::zoom, on_zoom_shortcut, true},
}};

void register_global_shortcuts(shell::App& app) {
    config::Shortcuts shortcuts;
    {
        // The lock lasts only for this block. Holding it while waiting for the main thread could
        // deadlock if that thread wanted the configuration.
        auto state = app.state<config::AppState>();
        auto live = lock_or_recover(state->config);
        shortcuts = live->shortcuts;
    }
    auto keys = app.state<platform::GlobalKeys>();
    // Locals are captured by reference, which relies on this call not returning before the lambda
    // has run.
    app.run_on_main_and_wait([&] {
        // A failed clear is logged and registration still goes on.
        if (auto cleared = keys->unregister_all(); !cleared) {
            logging::warn(logging::kShortcuts, "Failed to unregister shortcuts: {}",
                          cleared.error());
        }
        for (const auto& binding : kShortcutBindings) {
            const std::string& text = shortcuts.*binding.text;
            auto accelerator = platform::parse_accelerator(text);
            // Text that does not parse leaves its action without a key, and no log line is written
            // here.
            if (!accelerator) continue;
            // Copied out because the key handler outlives this loop. The handler also keeps a
            // reference to app, which must outlive the registration.
            auto action = binding.action;
            auto registered = keys->register_key(
                *accelerator, [&app, action](platform::KeyState state) { action(app, state); });
            if (!registered) {
                logging::warn(logging::kShortcuts, "Failed to register {} shortcut: {}",
                              binding.log_name, registered.error());
                continue;
            }
            if (binding.log_registered) {
                logging::info(logging::kShortcuts, "Registered {} shortcut: {}", binding.log_name,
                              text);
            }
        }
    });
    // The overlay's Esc went with everything else; it comes back when its mode needs it.
    overlay::spawn_escape_shortcut_sync(app);
}

void unregister_all_shortcuts(shell::App& app) {
    auto keys = app.state<platform::GlobalKeys>();
    app.run_on_main_and_wait([&] {
        if (auto cleared = keys->unregister_all(); !cleared) {
            logging::warn(logging::kShortcuts, "Failed to unregister shortcuts: {}",
                          cleared.error());
        }
    });
}

}  // namespace app
