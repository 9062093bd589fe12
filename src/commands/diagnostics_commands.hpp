#pragma once

#include "commands/reply.hpp"
#include "shell/shell.hpp"

namespace commands {

Reply append_diagnostic_event(shell::App& app, const shell::Invoke& invoke);
Reply get_diagnostics_summary(shell::App& app, const shell::Invoke& invoke);
Reply export_diagnostics(shell::App& app, const shell::Invoke& invoke);
Reply reveal_diagnostics_file(shell::App& app, const shell::Invoke& invoke);
Reply open_github_issue_report(shell::App& app, const shell::Invoke& invoke);

}  // namespace commands
