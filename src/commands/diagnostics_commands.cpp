#include "commands/diagnostics_commands.hpp"

#include "commands/args.hpp"
#include "config/state.hpp"
#include "diagnostics/store.hpp"

namespace commands {
namespace {

constexpr std::string_view kSummary = "the diagnostics summary";
constexpr std::string_view kExport = "diagnostics export";
constexpr std::string_view kIssueReport = "the issue report";

}  // namespace

Reply append_diagnostic_event(shell::App& app, const shell::Invoke& invoke) {
    Args args(invoke);
    auto event = args.record<diagnostics::DiagnosticEvent>("event", [](const Value& v) {
        return diagnostics::event_from_json(base::json::to_nlohmann(v));
    });
    if (!event) return tl::unexpected(event.error());
    diagnostics::record_diagnostic_event(app.state<config::AppState>()->diagnostics,
                                         std::move(*event));
    return nullptr;
}

Reply get_diagnostics_summary(shell::App&, const shell::Invoke&) {
    return not_available(kSummary);
}

Reply export_diagnostics(shell::App&, const shell::Invoke& invoke) {
    Args args(invoke);
    if (auto text = args.optional_string("description"); !text) return tl::unexpected(text.error());
    return not_available(kExport);
}

Reply reveal_diagnostics_file(shell::App&, const shell::Invoke& invoke) {
    Args args(invoke);
    if (auto path = args.string("path"); !path) return tl::unexpected(path.error());
    return not_available(kExport);
}

Reply open_github_issue_report(shell::App&, const shell::Invoke& invoke) {
    Args args(invoke);
    if (auto title = args.string("title"); !title) return tl::unexpected(title.error());
    if (auto text = args.optional_string("description"); !text) return tl::unexpected(text.error());
    return not_available(kIssueReport);
}

}  // namespace commands
