#include <gtest/gtest.h>

#include "command_harness.hpp"
#include "commands/shortcut_commands.hpp"
#include "config/file.hpp"

namespace {

std::string body(const std::string& shortcuts) {
    return R"({"shortcuts":)" + shortcuts + "}";
}

}  // namespace

TEST(ShortcutCommands, FindingsComeInvalidFirstThenRepeatedPairsInOrder) {
    struct Case {
        config::Shortcuts shortcuts;
        std::string reply;
    };
    const Case cases[] = {
        {{"Ctrl+Shift+D", "Ctrl+Shift+C", "", "", "", "Ctrl+Shift+D"},
         R"({"ok":false,"issues":[{"action":"zoom","kind":"duplicate","keys":"Ctrl+Shift+D","conflictsWith":"toggleDrawing"}]})"},
        // Another spelling and order of the same keys is the same binding.
        {{"Ctrl+Shift+D", "shift + ctrl + d", "", "", "", ""},
         R"({"ok":false,"issues":[{"action":"clearDrawing","kind":"duplicate","keys":"shift + ctrl + d","conflictsWith":"toggleDrawing"}]})"},
        // An invalid binding takes no part in the repeat test and comes first.
        {{"Alt+Q", "Ctrl+Nope", "", "Alt+Q", "", ""},
         R"({"ok":false,"issues":[{"action":"clearDrawing","kind":"invalid","keys":"Ctrl+Nope"},{"action":"screenshot","kind":"duplicate","keys":"Alt+Q","conflictsWith":"toggleDrawing"}]})"},
        // Three holders of one binding: B with A, C with A, C with B.
        {{"F9", "", "F9", "", "F9", ""},
         R"({"ok":false,"issues":[{"action":"togglePenetration","kind":"duplicate","keys":"F9","conflictsWith":"toggleDrawing"},{"action":"pinFromClipboard","kind":"duplicate","keys":"F9","conflictsWith":"toggleDrawing"},{"action":"pinFromClipboard","kind":"duplicate","keys":"F9","conflictsWith":"togglePenetration"}]})"},
    };
    for (const auto& c : cases) {
        auto issues = commands::check_shortcuts(c.shortcuts);
        EXPECT_EQ(commands::save_shortcuts_result(false, issues).dump(), c.reply);
    }
}

TEST(ShortcutCommands, ARefusedSetChangesNothing) {
    CommandHarness harness;
    auto before = harness.live();
    auto outcome = harness.call(
        "save_shortcuts",
        body(R"({"toggleDrawing":"Ctrl+Shift+D","clearDrawing":"","zoom":"Ctrl+Shift+D"})"));
    ASSERT_TRUE(outcome.value);
    EXPECT_EQ(
        outcome.value->dump(),
        R"({"ok":false,"issues":[{"action":"zoom","kind":"duplicate","keys":"Ctrl+Shift+D","conflictsWith":"toggleDrawing"}]})");
    EXPECT_EQ(harness.live(), before);
    EXPECT_FALSE(std::filesystem::exists(harness.config_file()));
    EXPECT_TRUE(harness.keys->calls.empty());
    EXPECT_EQ(harness.registrations, 0);
    EXPECT_EQ(harness.tray_builds, 0);
}

TEST(ShortcutCommands, ASetIsStoredAndRegisteredEvenWithABindingHeldElsewhere) {
    CommandHarness harness;
    LogCapture log(harness.home / "logs");
    harness.keys->held_elsewhere = {"Alt+S"};
    // zoom is missing: it takes its default.
    auto outcome = harness.call(
        "save_shortcuts",
        body(
            R"({"toggleDrawing":"Ctrl+Alt+D","clearDrawing":"","togglePenetration":"Ctrl+Shift+X","screenshot":"alt+s","pinFromClipboard":"Alt+D"})"));
    ASSERT_TRUE(outcome.value) << *outcome.rejection;
    EXPECT_EQ(
        outcome.value->dump(),
        R"({"ok":true,"issues":[{"action":"screenshot","kind":"unavailable","keys":"alt+s"}]})");

    config::Shortcuts expected{"Ctrl+Alt+D", "", "Ctrl+Shift+X", "alt+s", "Alt+D", "Alt+Shift+Z"};
    EXPECT_EQ(harness.live().shortcuts, expected);
    EXPECT_EQ(config::load_config_file(harness.config_file())->shortcuts, expected);
    // Trial registrations in action order, each kept while the next is tried.
    std::vector<std::string> trials = {"unregister all",        "register Ctrl+Alt+D",
                                       "register Ctrl+Shift+X", "register Alt+S",
                                       "register Alt+D",        "register Alt+Shift+Z"};
    EXPECT_EQ(harness.keys->calls, trials);
    EXPECT_EQ(harness.registrations, 1);
    EXPECT_EQ(harness.tray_builds, 1);
    EXPECT_EQ(harness.emitted("config-changed"), 0u);
    EXPECT_TRUE(log.contains(
        "WARN quillora_lib::commands: Shortcuts saved with unregistered bindings: [ShortcutIssue { "
        "action: \"screenshot\", kind: Unavailable, keys: \"alt+s\", conflicts_with: None }]"))
        << log.text();
}

TEST(ShortcutCommands, SixEmptyBindingsRegisterNothing) {
    CommandHarness harness;
    LogCapture log(harness.home / "logs");
    harness.tray_error = "no tray";
    auto outcome = harness.call(
        "save_shortcuts",
        body(
            R"({"toggleDrawing":"","clearDrawing":"","togglePenetration":"","screenshot":"","pinFromClipboard":"","zoom":""})"));
    ASSERT_TRUE(outcome.value);
    EXPECT_EQ(outcome.value->dump(), R"({"ok":true,"issues":[]})");
    EXPECT_EQ(harness.keys->calls, std::vector<std::string>{"unregister all"});
    EXPECT_EQ(harness.live().shortcuts, (config::Shortcuts{"", "", "", "", "", ""}));
    EXPECT_TRUE(log.contains("Failed to refresh tray menu after saving shortcuts: no tray"));
    EXPECT_TRUE(log.contains("INFO quillora_lib::commands: Shortcuts saved successfully"));
}

TEST(ShortcutCommands, DebugListNamesEveryField) {
    std::vector<commands::ShortcutIssue> issues = {
        {"zoom", commands::ShortcutIssueKind::Duplicate, "Ctrl+\"Q\"", "toggleDrawing"},
        {"screenshot", commands::ShortcutIssueKind::Invalid, "a\\b", std::nullopt}};
    EXPECT_EQ(commands::debug_issue_list(issues),
              "[ShortcutIssue { action: \"zoom\", kind: Duplicate, keys: \"Ctrl+\\\"Q\\\"\", "
              "conflicts_with: Some(\"toggleDrawing\") }, ShortcutIssue { action: \"screenshot\", "
              "kind: Invalid, keys: \"a\\\\b\", conflicts_with: None }]");
    EXPECT_EQ(commands::debug_issue_list({}), "[]");
}
