#include <fstream>

#include <gtest/gtest.h>

#include "command_harness.hpp"
#include "commands/diagnostics_commands.hpp"

namespace fs = std::filesystem;

namespace {

void record(CommandHarness& h, const std::string& message, const std::string& level = "info") {
    diagnostics::record_info_event(h.state->diagnostics, "action", message);
    auto store = base::lock_or_recover(h.state->diagnostics);
    store->general_events.back().level = level;
}

nlohmann::ordered_json read_json(const fs::path& path) {
    std::ifstream in(path);
    return nlohmann::ordered_json::parse(in);
}

}  // namespace

TEST(DiagnosticsCommands, ExportWritesTheSnapshotWhereTheDialogSays) {
    CommandHarness h;
    record(h, "tool selected");
    fs::path target = h.home / "chosen" / "report.json";
    h.app.save_answer = target.string();

    auto out = h.call("export_diagnostics", R"({"description":"it \"broke\"\nhere"})");
    ASSERT_TRUE(out.value) << out.rejection.value_or("");
    EXPECT_EQ(*out.value, target.string());
    ASSERT_EQ(h.app.save_dialogs.size(), 1u);
    const auto& dialog = h.app.save_dialogs[0];
    EXPECT_EQ(dialog.title, "Quillora Diagnostics");
    EXPECT_EQ(dialog.filter_name, "JSON");
    EXPECT_EQ(dialog.extension, "json");
    EXPECT_TRUE(dialog.default_name.starts_with("quillora-diagnostics-20")) << dialog.default_name;
    EXPECT_EQ(dialog.default_name.find(':'), std::string::npos);

    auto file = read_json(target);
    std::vector<std::string> keys;
    for (const auto& [key, value] : file.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"exportedAt", "appVersion", "appIdentifier",
                                              "platform", "arch", "osVersion", "webviewVersion",
                                              "gtkVersion", "desktop", "locale", "overlayMode",
                                              "whiteboardMode", "monitors", "config", "description",
                                              "summary", "frontendEvents", "logTail"}));
    EXPECT_EQ(file["description"], "it \"broke\"\nhere");
    EXPECT_EQ(file["platform"], "linux");
    EXPECT_EQ(file["overlayMode"], "hidden");
    ASSERT_EQ(file["frontendEvents"].size(), 1u);
    EXPECT_EQ(file["frontendEvents"][0]["message"], "tool selected");
    EXPECT_EQ(file["summary"]["actions"], 1);
    EXPECT_TRUE(file["config"].contains("general"));
}

TEST(DiagnosticsCommands, CancelledExportRepliesNullAndWritesNothing) {
    CommandHarness h;
    auto out = h.call("export_diagnostics", R"({"description":null})");
    ASSERT_TRUE(out.value) << out.rejection.value_or("");
    EXPECT_TRUE(out.value->is_null());
    EXPECT_EQ(h.app.save_dialogs.size(), 1u);
}

TEST(DiagnosticsCommands, RevealShowsOnlyAFileThisRunExported) {
    CommandHarness h;
    std::vector<std::string> revealed;
    h.services->reveal_file = [&](const std::string& path) -> shell::Result<void> {
        revealed.push_back(path);
        return {};
    };
    fs::path other = h.home / "elsewhere.json";
    std::ofstream(other) << "{}";
    auto refused = h.call("reveal_diagnostics_file", R"({"path":")" + other.string() + "\"}");
    EXPECT_EQ(refused.rejection, "File not found");

    fs::path target = h.home / "export.json";
    h.app.save_answer = target.string();
    ASSERT_TRUE(h.call("export_diagnostics").value);
    auto shown = h.call("reveal_diagnostics_file", R"({"path":")" + target.string() + "\"}");
    EXPECT_TRUE(shown.value && shown.value->is_null()) << shown.rejection.value_or("");
    EXPECT_EQ(revealed, std::vector<std::string>{target.string()});

    fs::remove(target);
    auto gone = h.call("reveal_diagnostics_file", R"({"path":")" + target.string() + "\"}");
    EXPECT_EQ(gone.rejection, "File not found");
    EXPECT_EQ(revealed.size(), 1u);
}

TEST(DiagnosticsCommands, IssueReportOpensThePrefilledTrackerPage) {
    CommandHarness h;
    record(h, "copyScreen failed", "error");
    auto out = h.call("open_github_issue_report",
                      R"({"title":"Bug report","description":"  Pen lags\nmore"})");
    ASSERT_TRUE(out.value) << out.rejection.value_or("");
    ASSERT_EQ(h.opened.size(), 1u);
    const std::string& url = h.opened[0];
    EXPECT_TRUE(
        url.starts_with(commands::issue_tracker().new_issue_address + "?title=Pen+lags&body="))
        << url;
    EXPECT_NE(url.find(diagnostics::form_url_encode("- [error] action: copyScreen failed")),
              std::string::npos);

    h.opener_error = "no browser";
    EXPECT_EQ(h.call("open_github_issue_report", R"({"title":"Bug report"})").rejection,
              "no browser");
}
