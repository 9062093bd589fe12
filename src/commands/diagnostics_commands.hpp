#pragma once

#include <optional>
#include <string>

#include "commands/reply.hpp"
#include "diagnostics/issue_report.hpp"
#include "diagnostics/snapshot.hpp"
#include "shell/shell.hpp"

namespace commands {

// Everything a bug report needs, read from the shared state one lock at a time.
base::Result<diagnostics::DiagnosticsSnapshot> collect_diagnostics_snapshot(
    shell::App& app, std::optional<std::string> description);

// The tracker the issue report opens, from the build settings.
diagnostics::IssueTracker issue_tracker();

Reply append_diagnostic_event(shell::App& app, const shell::Invoke& invoke);
Reply get_diagnostics_summary(shell::App& app, const shell::Invoke& invoke);
Reply export_diagnostics(shell::App& app, const shell::Invoke& invoke);
Reply reveal_diagnostics_file(shell::App& app, const shell::Invoke& invoke);
Reply open_github_issue_report(shell::App& app, const shell::Invoke& invoke);

}  // namespace commands
