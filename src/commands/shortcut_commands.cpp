/*
 * Checks the shortcuts a page sends, tries them on the desktop and stores them. Findings that
 * check_shortcuts makes from the texts alone stop the save before anything changes; a key the
 * desktop refuses is reported but does not stop it. The trial clears the live registrations, so
 * the code after it calls register_global_shortcuts whether storing succeeds or fails. The
 * findings go to the page as JSON and to the log as debug text.
 */
#include "commands/shortcut_commands.hpp"

#include <fmt/format.h>

#include "base/log.hpp"
#include "base/text.hpp"
#include "commands/args.hpp"
#include "commands/config_commands.hpp"
#include "commands/services.hpp"
#include "config/reader.hpp"
#include "platform/accelerator.hpp"
#include "platform/global_keys.hpp"
#include "platform/services.hpp"

namespace commands {
namespace {

using logging::kCommands;

// These words appear in the reply, so changing one changes what pages receive.
std::string_view kind_word(ShortcutIssueKind kind) {
    switch (kind) {
        case ShortcutIssueKind::Invalid:
            return "invalid";
        case ShortcutIssueKind::Duplicate:
            return "duplicate";
        case ShortcutIssueKind::Unavailable:
            return "unavailable";
    }
    // Reached only by a value outside the enumerators.
    return "invalid";
}

// The capitalised spelling is for the log text; pages get the one from kind_word.
std::string_view kind_debug(ShortcutIssueKind kind) {
    switch (kind) {
        case ShortcutIssueKind::Invalid:
            return "Invalid";
        case ShortcutIssueKind::Duplicate:
            return "Duplicate";
        case ShortcutIssueKind::Unavailable:
            return "Unavailable";
    }
    return "Invalid";
}

}  // namespace

// Positions matter: check_shortcuts uses them to line up its parsed keys and to order its
// findings, and its array has the same fixed size of six.
std::array<std::pair<std::string_view, std::string>, 6> shortcut_bindings(
    const config::Shortcuts& s) {
    return {{{"toggleDrawing", s.toggle_drawing},
             {"clearDrawing", s.clear_drawing},
             {"togglePenetration", s.toggle_penetration},
             {"screenshot", s.screenshot},
             {"pinFromClipboard", s.pin_from_clipboard},
             {"zoom", s.zoom}}};
}

std::vector<ShortcutIssue> check_shortcuts(const config::Shortcuts& shortcuts) {
    auto bindings = shortcut_bindings(shortcuts);
    std::array<std::optional<platform::Accelerator>, 6> parsed;
    std::vector<ShortcutIssue> issues;
    for (std::size_t i = 0; i < bindings.size(); ++i) {
        const auto& [action, keys] = bindings[i];
        // An empty text means the action has no shortcut. Its parsed entry stays empty too, so two
        // unset actions do not count as duplicates.
        if (keys.empty()) continue;
        parsed[i] = platform::parse_accelerator(keys);
        if (!parsed[i]) {
            issues.push_back({std::string(action), ShortcutIssueKind::Invalid, keys, std::nullopt});
        }
    }
    for (std::size_t i = 0; i < bindings.size(); ++i) {
        // Starting after i meets each pair once and puts the finding on the later action. Three
        // equal bindings at positions 0, 1 and 2 give three findings: 1 against 0, 2 against 0 and
        // 2 against 1.
        for (std::size_t j = i + 1; j < bindings.size(); ++j) {
            // Parsed keys are compared, not their texts; an invalid binding has none and takes no
            // part.
            if (!parsed[i] || !parsed[j] || *parsed[i] != *parsed[j]) continue;
            issues.push_back({std::string(bindings[j].first), ShortcutIssueKind::Duplicate,
                              bindings[j].second, std::string(bindings[i].first)});
        }
    }
    return issues;
}

ReplyJson save_shortcuts_result(bool ok, const std::vector<ShortcutIssue>& issues) {
    // Begun as an array so that no findings give [] and not null.
    ReplyJson list = ReplyJson::array();
    for (const auto& issue : issues) {
        ReplyJson item = {
            {"action", issue.action}, {"kind", kind_word(issue.kind)}, {"keys", issue.keys}};
        // The key is left out, not set to null, when there is no conflict.
        if (issue.conflicts_with) item["conflictsWith"] = *issue.conflicts_with;
        list.push_back(std::move(item));
    }
    return ReplyJson{{"ok", ok}, {"issues", std::move(list)}};
}

std::string debug_issue_list(const std::vector<ShortcutIssue>& issues) {
    std::string out = "[";
    for (std::size_t i = 0; i < issues.size(); ++i) {
        const auto& issue = issues[i];
        if (i > 0) out += ", ";
        // Doubled braces are how fmt writes a literal brace.
        out += fmt::format("ShortcutIssue {{ action: {}, kind: {}, keys: {}, conflicts_with: {} }}",
                           base::debug_quoted(issue.action), kind_debug(issue.kind),
                           base::debug_quoted(issue.keys),
                           issue.conflicts_with
                               ? "Some(" + base::debug_quoted(*issue.conflicts_with) + ")"
                               : std::string("None"));
    }
    return out + "]";
}

Reply save_shortcuts(shell::App& app, const shell::Invoke& invoke) {
    Args args(invoke);
    auto shortcuts = args.record<config::Shortcuts>(
        "shortcuts", [](const Value& v) { return config::parse_shortcuts(v); });
    if (!shortcuts) return tl::unexpected(shortcuts.error());

    auto issues = check_shortcuts(*shortcuts);
    // Answered as a normal result with "ok" false, not as a rejection, so the page gets the list.
    // The old shortcuts are still registered at this point.
    if (!issues.empty()) return save_shortcuts_result(false, issues);

    // Trial registrations: they only find out what the desktop refuses; the real
    // handlers replace them once the set is stored.
    auto keys = app.state<platform::Services>()->global_keys;
    // Tested before anything is unregistered or stored, so this rejection leaves everything as it
    // was.
    if (!keys) return not_available("global shortcuts");
    (void)keys->unregister_all();
    for (const auto& [action, text] : shortcut_bindings(*shortcuts)) {
        if (text.empty()) continue;
        auto accelerator = platform::parse_accelerator(text);
        // Non-empty texts have already parsed in check_shortcuts; the test guards the dereference
        // below.
        if (!accelerator) continue;
        // A refusal is noted and the loop goes on, so one save reports all the refused keys
        // together.
        if (!keys->register_key(*accelerator, {})) {
            issues.push_back(
                {std::string(action), ShortcutIssueKind::Unavailable, text, std::nullopt});
        }
    }

    auto services = app.state<Services>();
    auto stored = store_config(app, [&](config::AppConfig& c) { c.shortcuts = *shortcuts; });
    if (!stored) {
        // The old set is still the live one: put its registrations back.
        if (services->register_global_shortcuts) services->register_global_shortcuts(app);
        return tl::unexpected(stored.error());
    }
    // The trial registrations carry an empty handler, so the stored set has to be registered anew
    // before its keys do anything.
    if (services->register_global_shortcuts) services->register_global_shortcuts(app);
    if (services->build_tray_menu) {
        // The shortcuts are already stored, so a tray failure is logged and does not alter the
        // reply.
        if (auto menu = services->build_tray_menu(app); !menu) {
            logging::warn(kCommands, "Failed to refresh tray menu after saving shortcuts: {}",
                          menu.error().display());
        }
    }
    if (!issues.empty()) {
        logging::warn(kCommands, "Shortcuts saved with unregistered bindings: {}",
                      debug_issue_list(issues));
    } else {
        logging::info(kCommands, "Shortcuts saved successfully");
    }
    // Here "ok" means stored: if only the screenshot key was refused, the page gets true with one
    // "unavailable" entry.
    return save_shortcuts_result(true, issues);
}

}  // namespace commands
