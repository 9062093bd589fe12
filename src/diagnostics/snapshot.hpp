#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "diagnostics/store.hpp"

namespace diagnostics {

struct MonitorSnapshot {
    std::optional<std::string> name;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    double scale_factor = 1.0;
    bool is_primary = false;
};

// The X11 desktop the program runs on; reports differ most by these.
struct DesktopSnapshot {
    std::optional<std::string> session;         // XDG_CURRENT_DESKTOP
    std::optional<std::string> window_manager;  // the window manager's _NET_WM_NAME
    bool compositor = false;                    // a _NET_WM_CM_S<n> selection has an owner
};

// Everything a bug report needs, in the order of the exported keys.
struct DiagnosticsSnapshot {
    std::string exported_at;
    std::string app_version;
    std::string app_identifier;
    std::string platform = "linux";
    std::string arch;
    std::optional<std::string> os_version;
    std::optional<std::string> webview_version;  // WebKitGTK
    std::optional<std::string> gtk_version;
    DesktopSnapshot desktop;
    std::optional<std::string> locale;
    std::string overlay_mode = "hidden";
    bool whiteboard_mode = false;
    std::vector<MonitorSnapshot> monitors;
    nlohmann::json config;  // objects keep their keys sorted
    std::optional<std::string> description;
    DiagnosticsSummary summary;
    std::vector<DiagnosticEvent> frontend_events;
    std::string log_tail;
};

inline constexpr std::size_t kLogTailBytes = 98'304;

// "2026-03-01T08:05:09Z"; "unknown" when the time cannot be broken down.
std::string format_exported_at(std::chrono::system_clock::time_point when);
// "quillora-diagnostics-2026-03-01T08-05-09Z.json".
std::string export_file_name(std::string_view exported_at);

nlohmann::ordered_json summary_to_json(const DiagnosticsSummary& summary);
nlohmann::ordered_json snapshot_to_json(const DiagnosticsSnapshot& snapshot);
// The export file: two-space indent, no line break after the last brace.
std::string snapshot_to_pretty_text(const DiagnosticsSnapshot& snapshot);

// The tail of the newest daily text log ("quillora.log.<date>") in the folder, "" when
// there is none or it cannot be read.
std::string newest_log_tail(const std::filesystem::path& folder);

// --- the system ------------------------------------------------------------------
// "<os-release PRETTY_NAME> · kernel <release>", from whichever parts are known.
std::optional<std::string> os_version_line(std::string_view os_release,
                                           std::string_view kernel_release);
// The same read from /etc/os-release (else /usr/lib/os-release) and uname.
std::optional<std::string> read_os_version();
// The machine uname reports ("x86_64", "aarch64").
std::string machine_arch();
std::optional<std::string> current_desktop_session();

}  // namespace diagnostics
