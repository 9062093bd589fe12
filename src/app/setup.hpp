#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "base/log.hpp"
#include "shell/shell.hpp"

namespace app {

// The setup hook: runs on the main thread once the overlay window exists.
shell::Result<void> setup_app(shell::App& app);

// Releases the text log's writer guard, writing out queued lines. Call once the
// event loop has returned; also happens at normal process exit.
void release_log_guard();

// Steps of the hook that stand alone.
void remove_stale_pin_images(const std::filesystem::path& folder);

struct UpdaterTraces {
    std::optional<std::string> timing_report;     // the "installer started" line
    std::optional<std::string> installer_report;  // the "installer downloaded" line
};
// Reads and deletes the timing note in the diagnostics folder and looks for the newest
// downloaded installer in the temporary folder; `now` is injected for tests.
UpdaterTraces collect_updater_traces(const std::filesystem::path& diagnostics_dir,
                                     const std::filesystem::path& temp_dir,
                                     std::filesystem::file_time_type now);
void report_updater_timing(const std::filesystem::path& diagnostics_dir);

}  // namespace app
