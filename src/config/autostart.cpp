/*
 * Brings the system's login registration in line with the stored preference and, if the system
 * refuses, corrects the preference instead. The short overload looks up the facility and the
 * portable state, then hands over to the long one. The configuration is locked only for the last
 * step, after all calls to the facility.
 */
#include "config/autostart.hpp"

#include "base/log.hpp"
#include "config/file.hpp"
#include "platform/portable.hpp"

namespace config {

void sync_autostart(shell::App& app, AppState& state, bool wanted) {
    // A missing facility is a broken start-up; state() ends the process.
    sync_autostart(app, *app.state<shell::Autostart>(), state, wanted,
                   platform::portable_root().has_value());
}

void sync_autostart(shell::App& app, shell::Autostart& autostart, AppState& state, bool wanted,
                    bool portable) {
    if (portable) {
        logging::info(logging::kConfig, "Portable mode: skipping autostart sync");
        return;
    }
    // An unreadable state counts as off: a wanted registration is still attempted, while an
    // unwanted one returns at the next line.
    bool system = autostart.is_enabled().value_or(false);
    if (system == wanted) return;
    if (wanted) {
        if (auto enabled = autostart.enable()) {
            system = true;
        } else {
            logging::warn(logging::kConfig, "Failed to enable autostart: {}",
                          enabled.error().display());
            system = autostart.is_enabled().value_or(false);
        }
    } else {
        if (auto disabled = autostart.disable()) {
            system = false;
        } else {
            logging::warn(logging::kConfig, "Failed to disable autostart: {}",
                          disabled.error().display());
            // Unreadable after a failed disable counts as still on, the mirror of the enable
            // branch, so doubt is settled against `wanted`.
            system = autostart.is_enabled().value_or(true);
        }
    }
    if (system == wanted) return;

    auto live = base::lock_or_recover(state.config);
    // Compares with the live setting, which may have changed since `wanted` was passed in. With
    // wanted true, a failed enable and a live value of true, false is stored and saved.
    if (live->general.auto_start == system) return;
    logging::info(logging::kConfig,
                  "Autostart preference {} diverged from OS state {}; updating config", wanted,
                  system);
    live->general.auto_start = system;
    if (auto saved = save_config(config_path(app), *live); !saved) log_save_failure(saved.error());
}

}  // namespace config
