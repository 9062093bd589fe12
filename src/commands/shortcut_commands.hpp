#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/reply.hpp"
#include "config/model.hpp"
#include "shell/shell.hpp"

namespace commands {

enum class ShortcutIssueKind { Invalid, Duplicate, Unavailable };

// One finding about one action's binding.
struct ShortcutIssue {
    std::string action;  // the Shortcuts key
    ShortcutIssueKind kind;
    std::string keys;  // the binding as the page sent it
    std::optional<std::string> conflicts_with;

    bool operator==(const ShortcutIssue&) const = default;
};

// The six bindings in action order, each with its Shortcuts key.
std::array<std::pair<std::string_view, std::string>, 6> shortcut_bindings(
    const config::Shortcuts& shortcuts);

// The invalid findings in action order, then the repeated pairs ordered by the
// earlier action, then the later one.
std::vector<ShortcutIssue> check_shortcuts(const config::Shortcuts& shortcuts);

// {"ok", "issues": [{"action", "kind", "keys", "conflictsWith"?}]}
ReplyJson save_shortcuts_result(bool ok, const std::vector<ShortcutIssue>& issues);
// [ShortcutIssue { action: "zoom", kind: Unavailable, keys: "Alt+Z", conflicts_with: None }]
std::string debug_issue_list(const std::vector<ShortcutIssue>& issues);

Reply save_shortcuts(shell::App& app, const shell::Invoke& invoke);

}  // namespace commands
