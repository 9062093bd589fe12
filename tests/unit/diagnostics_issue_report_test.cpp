/*
 * Checks how a diagnostics snapshot becomes a prefilled issue address: the title, the Markdown
 * body, their form encoding and the length limit. The tests start from base_snapshot or plain
 * strings, and build the expected body with lines and kAttachSteps. issue_report_address combines
 * the parts: it refuses a tracker page outside the repository, and when the address is too long it
 * builds it again without the events.
 */
#include <gtest/gtest.h>

#include "diagnostics/issue_report.hpp"
#include "log_capture.hpp"

using diagnostics::DiagnosticEvent;

namespace {

// The first address is the page that gets the query, the second the repository that page has to
// lie under.
const diagnostics::IssueTracker kTracker{"https://github.com/example/quillora/issues/new",
                                         "https://github.com/example/quillora/"};

// Leaving out detail means no detail at all, which is distinct from passing a JSON null or an
// empty object. The body test uses all three.
DiagnosticEvent event(std::uint64_t ts, std::string level, std::string category,
                      std::string message, std::optional<nlohmann::json> detail = std::nullopt) {
    return DiagnosticEvent{ts, std::move(level), std::move(category), std::move(message),
                           std::move(detail)};
}

// Only the basic members are set. Versions, desktop, monitors and events stay at their defaults,
// so a test adds just what it wants to see in the body.
diagnostics::DiagnosticsSnapshot base_snapshot() {
    diagnostics::DiagnosticsSnapshot s;
    s.app_version = "0.1.0";
    s.app_identifier = "com.quillora.app";
    s.arch = "x86_64";
    s.overlay_mode = "hidden";
    return s;
}

// Joins the parts with newlines and adds none at the end, so a last empty part is what produces a
// final newline: "a" and "" give "a\n". The separator depends on out having text, so the first
// part must not be empty. The result is a copy and outlives the views passed in.
std::string lines(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (auto part : parts) {
        if (!out.empty()) out += '\n';
        out += part;
    }
    return out;
}

// The closing section that both body tests expect. The last two literals have no comma between
// them, so they form a single line.
const std::string kAttachSteps = lines({
    "## 诊断包 / Diagnostics",
    "1. 在 Quillora 中：**设置 → 应用诊断 → 导出日志**，保存 JSON 文件。",
    "2. 在本 Issue 编辑框中 **拖拽该 JSON 文件**（或粘贴）作为附件，再点击 Submit。",
    "",
    "1. In Quillora: **Settings → Diagnostics → Export logs**, save the JSON file.",
    "2. **Drag the JSON file** into this issue editor (or paste) as an attachment, then click "
    "Submit.",
});

}  // namespace

// A space becomes a plus sign, and other reserved characters become a percent sign with two
// upper-case hex digits. Encoding works on bytes, so a single Chinese character turns into three
// such groups.
TEST(IssueReport, FormEncodingKeepsOnlyUnreservedBytes) {
    struct Case {
        std::string_view text, encoded;
    };
    const Case cases[] = {
        {"Az09-._~", "Az09-._~"}, {"a b&c", "a+b%26c"},    {"#\n+/?=%", "%23%0A%2B%2F%3F%3D%25"},
        {"中", "%E4%B8%AD"},      {"\u2026", "%E2%80%A6"}, {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(diagnostics::form_url_encode(c.text), c.encoded);
}

// Leading white space is dropped before the first line is taken, so a description that starts with
// blanks still gives a title. Exactly 80 characters stay as they are; the ellipsis is added only
// after a cut. With a blank or missing description the title is the given prefix alone.
TEST(IssueReport, TitleIsTheDescriptionsFirstLineCutTo80Characters) {
    std::string hundred(100, 'a');
    std::string eighty(80, 'b');
    std::string chinese;
    // The limit counts characters, not bytes. 81 characters of three bytes are cut to 80, which is
    // 240 bytes, so the expected text never ends inside a character.
    for (int i = 0; i < 81; ++i) chinese += "中";
    struct Case {
        std::optional<std::string> description;
        std::string title;
    };
    const Case cases[] = {
        {"   First line\r\nmore\nlines", "First line"},
        {hundred, std::string(80, 'a') + "\u2026"},
        {eighty, eighty},
        {chinese, chinese.substr(0, 240) + "\u2026"},
        {" \n\t ", "Bug report "},
        {std::nullopt, "Bug report "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(diagnostics::issue_title("Bug report ", c.description), c.title);
    }
}

TEST(IssueReport, BodyListsEnvironmentSummaryAndRecentProblems) {
    auto s = base_snapshot();
    // The body keeps the description as typed, with its leading blanks and line break, although
    // the title trims it.
    s.description = "  it broke\nsteps";
    s.os_version = "Debian GNU/Linux 12 (bookworm) \u00b7 kernel 6.1.0";
    s.webview_version = "2.50.1";
    s.gtk_version = "3.24.38";
    s.desktop = {"LXDE", "Openbox", true};
    s.overlay_mode = "drawing";
    s.whiteboard_mode = true;
    // The second monitor has no name and is listed as "display". A scale of 1.0 is printed as 1x,
    // without decimals.
    s.monitors = {{"DP-1", 0, 0, 1920, 1080, 1.0, true},
                  {std::nullopt, 1920, -200, 2560, 1440, 1.25, false}};
    // The counts are printed as given and not recounted from the events: the total says 9 while
    // ten events follow.
    s.summary = {9, 2, 5, 1, 6, 1, 1, 9};
    // One character over the limit for a message, so it must come out as 120 characters and an
    // ellipsis.
    std::string long_message(121, 'm');
    // The levels warn and error are listed, except for the categories console and runtime. That
    // leaves events 1, 3, 5, 7, 9 and 10, of which the last five are kept, oldest first, so event
    // 1 drops out. A null or empty detail adds nothing to the line, and object keys come out
    // sorted.
    s.frontend_events = {
        event(1, "warn", "copy", "oldest dropped"),
        event(2, "error", "console", "page error left out"),
        event(3, "warn", "copy", "copyScreen skipped", nlohmann::json::parse(R"({"z":1,"a":"x"})")),
        event(4, "info", "action", "not a problem"),
        event(5, "error", "zoom", long_message, nlohmann::json::object()),
        event(6, "warning", "copy", "not a level we list"),
        event(7, "warn", "copy", "no detail"),
        event(8, "error", "runtime", "left out too"),
        event(9, "error", "copy", "null detail", nlohmann::json(nullptr)),
        event(10, "warn", "copy", "newest"),
    };
    // The list ends with an empty part, so with the added newline there is one blank line before
    // the closing section.
    EXPECT_EQ(
        diagnostics::build_issue_body(s),
        lines({
            "## 问题描述 / Description",
            "  it broke\nsteps",
            "",
            "## 环境 / Environment",
            "- Quillora v0.1.0 (com.quillora.app)",
            "- OS: linux Debian GNU/Linux 12 (bookworm) \u00b7 kernel 6.1.0 (x86_64)",
            "- WebKitGTK: 2.50.1 (GTK 3.24.38)",
            "- Desktop: LXDE, window manager: Openbox, compositor: true",
            "- Overlay: drawing, whiteboard: true",
            "- Monitors: DP-1 primary 1920x1080 @1x (0,0); display 2560x1440 @1.25x (1920,-200)",
            "",
            "## 事件摘要 / Event summary",
            "- total 9, errors 2, warnings 5, session 1, action 6, pointer 1",
            "",
            "## 最近错误 / Recent errors & warnings",
            "- [warn] copy: copyScreen skipped \u2014 {\"a\":\"x\",\"z\":1}",
            "- [error] zoom: " + std::string(120, 'm') + "\u2026",
            "- [warn] copy: no detail",
            "- [error] copy: null detail",
            "- [warn] copy: newest",
            "",
        }) + "\n" +
            kAttachSteps);
}

TEST(IssueReport, BodyWithoutDescriptionMonitorsOrProblemsLeavesThoseLinesOut) {
    auto s = base_snapshot();
    // Blanks alone count as no description, and the body then shows the request for reproduction
    // steps.
    s.description = "   ";
    // The only event belongs to a category that isn't listed, so the heading for recent problems
    // must vanish with it. The WebKitGTK and monitor lines are missing too, since nothing was set
    // for them.
    s.frontend_events = {event(1, "error", "console", "only the page's own")};
    EXPECT_EQ(diagnostics::build_issue_body(s),
              lines({
                  "## 问题描述 / Description",
                  "_请补充复现步骤 / Please add reproduction steps_",
                  "",
                  "## 环境 / Environment",
                  "- Quillora v0.1.0 (com.quillora.app)",
                  "- OS: linux unknown (x86_64)",
                  "- Desktop: unknown, window manager: unknown, compositor: false",
                  "- Overlay: hidden, whiteboard: false",
                  "",
                  "## 事件摘要 / Event summary",
                  "- total 0, errors 0, warnings 0, session 0, action 0, pointer 0",
                  "",
              }) + "\n" +
                  kAttachSteps);
}

TEST(IssueReport, AddressIsFormEncodedUnderTheTrackersPage) {
    auto s = base_snapshot();
    auto url = diagnostics::issue_report_address(s, "Bug & fix", kTracker);
    ASSERT_TRUE(url);
    EXPECT_EQ(*url, "https://github.com/example/quillora/issues/new?title=Bug+%26+fix&body=" +
                        diagnostics::form_url_encode(diagnostics::build_issue_body(s)));
    EXPECT_LE(url->size(), diagnostics::kIssueAddressLimit);

    // The page lies on another host than the repository address, so no address may be returned
    // even though it would be short enough.
    diagnostics::IssueTracker outside{"https://example.org/new", kTracker.repository_address};
    auto refused = diagnostics::issue_report_address(s, "t", outside);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().display(), "URL not allowed");
}

TEST(IssueReport, TooLongAnAddressIsBuiltAgainWithoutTheEvents) {
    // The process id keeps test runs going on at the same time from sharing a log directory.
    auto log_dir = std::filesystem::temp_directory_path() /
                   ("quillora-issue-log-" + std::to_string(::getpid()));
    LogCapture log(log_dir);
    auto s = base_snapshot();
    // Set by hand, because the counts are separate from the event list and have to survive its
    // removal.
    s.summary.total = 40;
    // Each line encodes to more than 1,400 characters: five of them pass the limit.
    std::string chinese;
    for (int i = 0; i < 130; ++i) chinese += "中";
    // A message is cut to 120 characters, and each of these encodes to nine, so one listed line
    // takes over 1,080 characters and the five listed together more than 5,400.
    for (std::uint64_t i = 0; i < 40; ++i)
        s.frontend_events.push_back(event(i, "error", "copy", chinese));
    std::string full = diagnostics::build_issue_url(kTracker.new_issue_address, "t",
                                                    diagnostics::build_issue_body(s));
    // Makes sure the first attempt really exceeds the limit; otherwise the rest of the test
    // wouldn't reach the shorter form.
    ASSERT_GT(full.size(), diagnostics::kIssueAddressLimit);

    auto url = diagnostics::issue_report_address(s, "t", kTracker);
    ASSERT_TRUE(url);
    // The expected address comes from the same snapshot with nothing but the events removed, so
    // any other loss shows up as a difference.
    auto compact = s;
    compact.frontend_events.clear();
    EXPECT_EQ(*url, diagnostics::build_issue_url(kTracker.new_issue_address, "t",
                                                 diagnostics::build_issue_body(compact)));
    EXPECT_EQ(url->find(diagnostics::form_url_encode("## 最近错误")), std::string::npos);
    // The space in "total 40" is encoded as a plus sign.
    EXPECT_NE(url->find("total+40"), std::string::npos) << "the counts stay";
    // The logged length is that of the first, rejected address and not of the one returned.
    EXPECT_TRUE(log.contains("GitHub issue URL is long (" + std::to_string(full.size()) +
                             " chars); retrying with a compact body"));
    std::filesystem::remove_all(log_dir);
}
