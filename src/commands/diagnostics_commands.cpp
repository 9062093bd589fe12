#include "commands/diagnostics_commands.hpp"

#include "commands/args.hpp"
#include "config/state.hpp"
#include "diagnostics/store.hpp"

namespace commands {
namespace {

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

Reply get_diagnostics_summary(shell::App& app, const shell::Invoke&) {
    diagnostics::DiagnosticsSummary counts;
    {
        auto store = base::lock_or_recover(app.state<config::AppState>()->diagnostics);
        counts = diagnostics::summarize_diagnostics(*store);
    }
    return ReplyJson{{"total", counts.total},       {"errors", counts.errors},
                     {"warnings", counts.warnings}, {"sessions", counts.sessions},
                     {"actions", counts.actions},   {"pointers", counts.pointers},
                     {"other", counts.other},       {"sinceLaunch", counts.since_launch}};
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
