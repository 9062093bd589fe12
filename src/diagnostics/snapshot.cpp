/*
 * Collects facts about the Linux system and the newest log, and writes a filled snapshot as JSON.
 * The system readers return plain values and do not touch a snapshot; snapshot_to_json takes one
 * as it is and builds the export from small converters, down to event_to_json for each event.
 * Ordered objects keep keys in the order of assignment, so moving a statement in a converter
 * changes the layout of the exported file.
 */
#include "diagnostics/snapshot.hpp"

#include <sys/utsname.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <system_error>

#include <fmt/format.h>

#include "base/text.hpp"

namespace diagnostics {
namespace fs = std::filesystem;
using Ordered = nlohmann::ordered_json;

namespace {

// A malformed byte, for instance in the log tail, is written as U+FFFD; the default handler would
// throw and end the export.
constexpr auto kReplace = nlohmann::json::error_handler_t::replace;

// A missing value is written as null, so its key is still present in the export.
template <class T>
Ordered optional_text(const std::optional<T>& value) {
    return value ? Ordered(*value) : Ordered(nullptr);
}

// A generic value turned into the ordered form, its (sorted) keys kept as they are.
Ordered sorted_value(const nlohmann::json& value) {
    // Goes through text: the dump lists keys in sorted order and the ordered parser keeps that
    // order. Replacing malformed UTF-8 matters here as well, since parse would reject it.
    return Ordered::parse(value.dump(-1, ' ', false, kReplace));
}

Ordered monitor_to_json(const MonitorSnapshot& monitor) {
    Ordered out = Ordered::object();
    out["name"] = optional_text(monitor.name);
    out["x"] = monitor.x;
    out["y"] = monitor.y;
    out["width"] = monitor.width;
    out["height"] = monitor.height;
    out["scaleFactor"] = monitor.scale_factor;
    out["isPrimary"] = monitor.is_primary;
    return out;
}

Ordered desktop_to_json(const DesktopSnapshot& desktop) {
    Ordered out = Ordered::object();
    out["session"] = optional_text(desktop.session);
    out["windowManager"] = optional_text(desktop.window_manager);
    out["compositor"] = desktop.compositor;
    return out;
}

// One value of an os-release line: quotes removed, backslash escapes resolved.
std::string os_release_value(std::string_view raw) {
    raw = base::trim_ascii(raw);
    // A lone quote is both the first and the last character. Asking for two characters keeps it as
    // text and not as an empty quoted value.
    if (raw.size() >= 2 && (raw.front() == '"' || raw.front() == '\'') &&
        raw.back() == raw.front()) {
        raw = raw.substr(1, raw.size() - 2);
    }
    std::string out;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        // Steps over the backslash and takes the next character literally, so My \"OS\" becomes My
        // "OS". A backslash at the very end has nothing to escape and is kept.
        if (raw[i] == '\\' && i + 1 < raw.size()) ++i;
        out += raw[i];
    }
    return out;
}

// Only a file that cannot be opened gives nullopt; an empty file gives an empty string.
std::optional<std::string> read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

std::string format_exported_at(std::chrono::system_clock::time_point when) {
    std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    // gmtime_r fills this local struct, while gmtime would use a buffer shared by the whole
    // process.
    std::tm parts{};
    // The conversion fails when the year does not fit. Years outside 0 to 9999 are refused as
    // well, which keeps the text at a fixed width.
    if (gmtime_r(&seconds, &parts) == nullptr || parts.tm_year + 1900 < 0 ||
        parts.tm_year + 1900 > 9999) {
        return "unknown";
    }
    // tm_year counts from 1900 and tm_mon from 0, so 126 and 2 give "2026-03".
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", parts.tm_year + 1900,
                       parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
}

std::string export_file_name(std::string_view exported_at) {
    std::string stamp(exported_at);
    // Some file systems do not accept a colon in a name. Two exports in the same second get the
    // same name.
    std::replace(stamp.begin(), stamp.end(), ':', '-');
    return "quillora-diagnostics-" + stamp + ".json";
}

Ordered summary_to_json(const DiagnosticsSummary& counts) {
    Ordered out = Ordered::object();
    out["total"] = counts.total;
    out["errors"] = counts.errors;
    out["warnings"] = counts.warnings;
    out["sessions"] = counts.sessions;
    out["actions"] = counts.actions;
    out["pointers"] = counts.pointers;
    out["other"] = counts.other;
    out["sinceLaunch"] = counts.since_launch;
    return out;
}

Ordered snapshot_to_json(const DiagnosticsSnapshot& s) {
    Ordered out = Ordered::object();
    out["exportedAt"] = s.exported_at;
    out["appVersion"] = s.app_version;
    out["appIdentifier"] = s.app_identifier;
    out["platform"] = s.platform;
    out["arch"] = s.arch;
    out["osVersion"] = optional_text(s.os_version);
    out["webviewVersion"] = optional_text(s.webview_version);
    out["gtkVersion"] = optional_text(s.gtk_version);
    out["desktop"] = desktop_to_json(s.desktop);
    out["locale"] = optional_text(s.locale);
    out["overlayMode"] = s.overlay_mode;
    out["whiteboardMode"] = s.whiteboard_mode;
    // Starts as an array so that an empty list is written as []; a default value would be written
    // as null.
    Ordered monitors = Ordered::array();
    for (const auto& monitor : s.monitors) monitors.push_back(monitor_to_json(monitor));
    out["monitors"] = std::move(monitors);
    out["config"] = sorted_value(s.config);
    out["description"] = optional_text(s.description);
    out["summary"] = summary_to_json(s.summary);
    Ordered events = Ordered::array();
    for (const auto& event : s.frontend_events) events.push_back(event_to_json(event));
    out["frontendEvents"] = std::move(events);
    out["logTail"] = s.log_tail;
    return out;
}

std::string snapshot_to_pretty_text(const DiagnosticsSnapshot& snapshot) {
    // Leaving ensure_ascii off keeps Chinese and other non-ASCII text readable in the file.
    return snapshot_to_json(snapshot).dump(2, ' ', false, kReplace);
}

std::string newest_log_tail(const fs::path& folder) {
    std::error_code error;
    // The error code form reports a missing folder without throwing, and the result is then an
    // empty text.
    fs::directory_iterator it(folder, error);
    if (error) return {};
    std::vector<fs::path> logs;
    // A range-for would advance with ++, which throws on a read error; increment takes the error
    // code.
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error) return {};
        std::string name = it->path().filename().string();
        if (!base::is_valid_utf8(name) || !name.starts_with("quillora.log")) continue;
        std::error_code kind_error;
        // An entry that cannot be examined, such as a dangling link, counts as not regular and is
        // skipped.
        if (!fs::is_regular_file(it->path(), kind_error)) continue;  // links followed
        logs.push_back(it->path());
    }
    if (logs.empty()) return {};
    // The newest log is the last by name; modification times are not looked at. This relies on
    // dates written year first: "quillora.log.2026-03-02" sorts after "quillora.log.2026-02-28".
    std::sort(logs.begin(), logs.end());
    auto tail = read_file_tail(logs.back(), kLogTailBytes);
    return tail ? *tail : std::string();
}

// NAME=Example, VERSION="4 (Test)" and kernel release 6.1.0 give "Example 4 (Test) · kernel
// 6.1.0".
std::optional<std::string> os_version_line(std::string_view os_release,
                                           std::string_view kernel_release) {
    std::optional<std::string> pretty, name, version;
    std::size_t start = 0;
    // After a final line break start equals the size. That is still a valid position for substr
    // and yields one empty line, which ends the loop.
    while (start <= os_release.size()) {
        std::size_t end = os_release.find('\n', start);
        std::string_view line = os_release.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // Splits at the first "=", so a value may contain more of them. A commented line does not
        // match, because its key begins with "#".
        std::size_t equals = line.find('=');
        if (equals != std::string_view::npos) {
            std::string_view key = base::trim_ascii(line.substr(0, equals));
            std::string value = os_release_value(line.substr(equals + 1));
            // A key that occurs again overwrites the earlier value, as it would in a shell.
            if (key == "PRETTY_NAME") pretty = value;
            if (key == "NAME") name = value;
            if (key == "VERSION") version = value;
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    std::vector<std::string> parts;
    // An empty PRETTY_NAME counts as missing and lets NAME step in. VERSION is used only together
    // with NAME.
    if (pretty && !pretty->empty()) {
        parts.push_back(*pretty);
    } else if (name && !name->empty()) {
        parts.push_back(version && !version->empty() ? *name + " " + *version : *name);
    }
    if (!kernel_release.empty()) parts.push_back("kernel " + std::string(kernel_release));
    if (parts.empty()) return std::nullopt;
    std::string line = parts.front();
    for (std::size_t i = 1; i < parts.size(); ++i) line += " \u00b7 " + parts[i];
    // The file and the kernel may supply any bytes, so the joined line is made valid UTF-8 once,
    // here.
    return base::decode_utf8_lossy(line);
}

std::optional<std::string> read_os_version() {
    auto release = read_text("/etc/os-release");
    // The second path is tried only if the first cannot be opened, not when it merely lacks the
    // wanted keys.
    if (!release) release = read_text("/usr/lib/os-release");
    struct utsname names {};
    // If uname fails the kernel text is empty, and os_version_line then leaves that part out.
    std::string kernel = uname(&names) == 0 ? names.release : "";
    return os_version_line(release.value_or(""), kernel);
}

std::string machine_arch() {
    struct utsname names {};
    if (uname(&names) != 0 || names.machine[0] == '\0') return "unknown";
    return names.machine;
}

std::optional<std::string> current_desktop_session() {
    const char* value = std::getenv("XDG_CURRENT_DESKTOP");
    // A variable that is set but empty counts as unset; or_unknown would otherwise print nothing
    // in its place.
    if (value == nullptr || *value == '\0') return std::nullopt;
    return base::decode_utf8_lossy(value);
}

}  // namespace diagnostics
