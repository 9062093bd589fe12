/*
 * Collects events reported by pages and turns them, together with the state of the program and the
 * desktop, into an exported file or a prefilled issue. Both outputs start from
 * collect_diagnostics_snapshot, which copies the shared state piece by piece and then queries the
 * platform without holding those locks. Export and reveal are linked: a successful export records
 * its path, and only a recorded path can be revealed later. The file manager and the opener are
 * optional hooks, and a missing one is answered with an error.
 */
#include "commands/diagnostics_commands.hpp"

#include <chrono>

#include "base/log.hpp"
#include "base/text.hpp"
#include "commands/args.hpp"
#include "commands/services.hpp"
#include "config/state.hpp"
#include "config/writer.hpp"
#include "diagnostics/export.hpp"
#include "diagnostics/issue_report.hpp"
#include "diagnostics/snapshot.hpp"
#include "diagnostics/store.hpp"
#include "platform/services.hpp"

namespace commands {
namespace {

constexpr std::string_view kExportTitle = "Quillora Diagnostics";

// A missing monitor service or a failed listing gives an empty list, so the rest of the snapshot
// can still be collected.
std::vector<diagnostics::MonitorSnapshot> monitor_snapshots(platform::Monitors* monitors) {
    std::vector<diagnostics::MonitorSnapshot> out;
    if (monitors == nullptr) return out;
    auto listed = monitors->list();
    if (!listed) return out;
    auto primary = platform::primary_monitor(*listed);
    for (const platform::Monitor& monitor : *listed) {
        diagnostics::MonitorSnapshot item;
        if (!monitor.name.empty()) item.name = monitor.name;
        item.x = monitor.bounds.left;
        item.y = monitor.bounds.top;
        // Clamped before the cast: a width of -1 would otherwise turn into 4294967295, and here
        // becomes 0.
        item.width = static_cast<std::uint32_t>(std::max(0, monitor.bounds.width));
        item.height = static_cast<std::uint32_t>(std::max(0, monitor.bounds.height));
        item.scale_factor = monitor.scale;
        // Marked by rectangle, so two monitors mirroring the primary are both primary.
        item.is_primary = primary && primary->bounds == monitor.bounds;
        out.push_back(std::move(item));
    }
    return out;
}

diagnostics::DesktopSnapshot desktop_snapshot(shell::App& app) {
    diagnostics::DesktopSnapshot desktop;
    desktop.session = diagnostics::current_desktop_session();
    // Without a window service the two fields keep their defaults and only the session is filled
    // in.
    if (auto windows = app.state<platform::Services>()->windows) {
        desktop.window_manager = windows->window_manager_name();
        desktop.compositor = windows->compositor_running();
    }
    return desktop;
}

}  // namespace

diagnostics::IssueTracker issue_tracker() {
    return {QUILLORA_NEW_ISSUE_ADDRESS, QUILLORA_ISSUE_REPOSITORY};
}

base::Result<diagnostics::DiagnosticsSnapshot> collect_diagnostics_snapshot(
    shell::App& app, std::optional<std::string> description) {
    auto state = app.state<config::AppState>();
    // One lock at a time: the picture need not be atomic, producers must not wait on it.
    config::AppConfig config_copy = *base::lock_or_recover(state->config);
    // The guard is a temporary, released at the end of its own statement once the value has been
    // copied out. Naming these guards would keep the locks for the rest of the function.
    config::OverlayMode mode = *base::lock_or_recover(state->overlay_mode);
    bool whiteboard = *base::lock_or_recover(state->whiteboard_active);
    std::vector<diagnostics::DiagnosticEvent> events;
    {
        // The inner block ends this lock as soon as the events are copied, before the slower work
        // below.
        auto store = base::lock_or_recover(state->diagnostics);
        events = diagnostics::recent_events_by_time(*store);
    }

    diagnostics::DiagnosticsSnapshot snapshot;
    // Has to run before `events` is moved into the snapshot at the end.
    snapshot.summary = diagnostics::summarize_events(events, diagnostics::launch_time_ms());
    auto config_text = QUILLORA_TRY(config::app_config_to_json(config_copy));
    // Parsed with exceptions turned off, so unreadable text yields a discarded value, which the
    // next test turns into an ordinary error.
    snapshot.config = nlohmann::json::parse(config_text, nullptr, false);
    if (snapshot.config.is_discarded()) {
        return base::fail(base::AppError::other("the configuration could not be read back"));
    }
    auto folder = diagnostics::resolve_diagnostics_dir(app);
    snapshot.exported_at = diagnostics::format_exported_at(std::chrono::system_clock::now());
    snapshot.app_version = app.context().identity.version;
    snapshot.app_identifier = app.context().identity.identifier;
    snapshot.arch = diagnostics::machine_arch();
    snapshot.os_version = diagnostics::read_os_version();
    auto versions = app.toolkit_versions();
    snapshot.webview_version = versions.web_view;
    snapshot.gtk_version = versions.toolkit;
    snapshot.desktop = desktop_snapshot(app);
    snapshot.locale = config_copy.general.locale;
    snapshot.overlay_mode = std::string(config::mode_name(mode));
    snapshot.whiteboard_mode = whiteboard;
    snapshot.monitors = monitor_snapshots(app.state<platform::Services>()->monitors.get());
    // Falls back to the current directory when no diagnostics folder could be resolved.
    snapshot.log_tail = diagnostics::newest_log_tail(folder ? *folder : std::filesystem::path("."));
    snapshot.description = std::move(description);
    snapshot.frontend_events = std::move(events);
    return snapshot;
}

Reply append_diagnostic_event(shell::App& app, const shell::Invoke& invoke) {
    Args args(invoke);
    auto event = args.record<diagnostics::DiagnosticEvent>("event", [](const Value& v) {
        // The event parser works on nlohmann values, so the argument is converted from the command
        // layer's own Value first.
        return diagnostics::event_from_json(base::json::to_nlohmann(v));
    });
    if (!event) return tl::unexpected(event.error());
    diagnostics::record_diagnostic_event(app.state<config::AppState>()->diagnostics,
                                         std::move(*event));
    return nullptr;
}

Reply get_diagnostics_summary(shell::App& app, const shell::Invoke&) {
    diagnostics::DiagnosticsSummary counts;
    {
        // Only the counting happens under the lock; the JSON is built after it is released.
        auto store = base::lock_or_recover(app.state<config::AppState>()->diagnostics);
        counts = diagnostics::summarize_diagnostics(*store);
    }
    return diagnostics::summary_to_json(counts);
}

// Has three outcomes: an error, null when the user closes the dialog without choosing, or the path
// of the written file as text.
Reply export_diagnostics(shell::App& app, const shell::Invoke& invoke) {
    Args args(invoke);
    auto description = args.optional_string("description");
    if (!description) return tl::unexpected(description.error());
    // Taken before the dialog opens, so the file describes the moment of the request however long
    // the user takes. The suggested file name uses the same time.
    auto snapshot = collect_diagnostics_snapshot(app, *description);
    if (!snapshot) return tl::unexpected(snapshot.error());

    shell::SaveFileDialog dialog{std::string(kExportTitle), "JSON", "json",
                                 diagnostics::export_file_name(snapshot->exported_at)};
    auto chosen = app.save_file_dialog(dialog);
    if (!chosen) return tl::unexpected(chosen.error());
    if (!*chosen) return nullptr;
    std::filesystem::path path(**chosen);

    std::string text = diagnostics::snapshot_to_pretty_text(*snapshot);
    // The returned error code tests true on failure, so this branch is the failed write.
    if (auto error = diagnostics::write_export_file(path, text)) {
        return base::fail(base::AppError::other(error.message()));
    }
    // Comes after the successful write, so a failed export does not become a path that
    // reveal_diagnostics_file accepts.
    diagnostics::remember_exported_file(path);
    // A path may hold bytes that are not UTF-8, which a JSON string cannot carry, so they are
    // replaced for the log and the reply.
    std::string shown = base::decode_utf8_lossy(path.string());
    logging::info(logging::kCommands, "Exported diagnostics to {}", shown);
    return shown;
}

Reply reveal_diagnostics_file(shell::App& app, const shell::Invoke& invoke) {
    Args args(invoke);
    auto path = args.string("path");
    if (!path) return tl::unexpected(path.error());
    // Only what this run exported: a page must not steer the file manager elsewhere.
    if (!diagnostics::is_exported_file(*path)) return rejection("File not found");
    // The overloads taking an error code make a file system failure end in a rejection instead of
    // an exception. A file deleted since its export gets the same text as a path that was not
    // exported.
    std::error_code error;
    (void)std::filesystem::status(*path, error);
    if (error || !std::filesystem::exists(*path, error)) return rejection("File not found");
    auto services = app.state<Services>();
    if (!services->reveal_file) return tl::unexpected(not_available("the file manager"));
    if (auto shown = services->reveal_file(*path); !shown) return tl::unexpected(shown.error());
    return nullptr;
}

Reply open_github_issue_report(shell::App& app, const shell::Invoke& invoke) {
    Args args(invoke);
    auto title = args.string("title");
    if (!title) return tl::unexpected(title.error());
    auto description = args.optional_string("description");
    if (!description) return tl::unexpected(description.error());
    auto snapshot = collect_diagnostics_snapshot(app, *description);
    if (!snapshot) return tl::unexpected(snapshot.error());
    // The heading is built from the page's title and the description now held by the snapshot; the
    // address then combines the snapshot, that heading and the tracker.
    std::string heading = diagnostics::issue_title(*title, snapshot->description);
    auto url = diagnostics::issue_report_address(*snapshot, heading, issue_tracker());
    if (!url) return tl::unexpected(url.error());
    auto services = app.state<Services>();
    if (!services->open_url) return tl::unexpected(not_available("the opener"));
    if (auto opened = services->open_url(*url); !opened) return tl::unexpected(opened.error());
    return nullptr;
}

}  // namespace commands
