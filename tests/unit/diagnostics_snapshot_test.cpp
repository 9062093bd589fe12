#include <chrono>
#include <fstream>

#include <gtest/gtest.h>

#include "diagnostics/export.hpp"
#include "diagnostics/snapshot.hpp"

namespace fs = std::filesystem;
using diagnostics::DiagnosticEvent;

namespace {

DiagnosticEvent event(std::uint64_t ts, std::string level, std::string category,
                      std::string message = "m") {
    return DiagnosticEvent{ts, std::move(level), std::move(category), std::move(message),
                           std::nullopt};
}

fs::path scratch(const std::string& name) {
    fs::path dir = fs::temp_directory_path() /
                   ("quillora-snapshot-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

void write(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

TEST(DiagnosticsSnapshot, EventsMergeByTimeKeepingQueueOrderForTies) {
    diagnostics::DiagnosticsStore store;
    push_recent_event(store, event(5, "info", "pointer"));
    push_recent_event(store, event(7, "info", "console"));
    push_recent_event(store, event(5, "info", "action"));
    push_recent_event(store, event(3, "info", "session"));
    auto events = diagnostics::recent_events_by_time(store);
    std::vector<std::string> order;
    for (const auto& e : events) order.push_back(e.category);
    EXPECT_EQ(order, (std::vector<std::string>{"session", "action", "pointer", "console"}));
}

TEST(DiagnosticsSnapshot, SummaryCountsLevelsCategoriesAndThisLaunch) {
    std::vector<DiagnosticEvent> events = {
        event(99, "error", "session"),    event(100, "warn", "action"),
        event(100, "warning", "pointer"), event(101, "info", "console"),
        event(102, "info", "zoom"),
    };
    auto s = diagnostics::summarize_events(events, 100);
    EXPECT_EQ(diagnostics::summary_to_json(s).dump(),
              R"({"total":5,"errors":1,"warnings":1,"sessions":1,"actions":1,"pointers":1,)"
              R"("other":2,"sinceLaunch":4})");
    EXPECT_EQ(diagnostics::summary_to_json(diagnostics::summarize_events({}, 0)).dump(),
              R"({"total":0,"errors":0,"warnings":0,"sessions":0,"actions":0,"pointers":0,)"
              R"("other":0,"sinceLaunch":0})");
}

TEST(DiagnosticsSnapshot, ExportIsPrettyWithKeysInRecordOrderAndSortedValues) {
    diagnostics::DiagnosticsSnapshot s;
    s.exported_at = "2026-03-01T08:05:09Z";
    s.app_version = "0.1.0";
    s.app_identifier = "com.quillora.app";
    s.arch = "x86_64";
    s.os_version = "Debian GNU/Linux 12 (bookworm) \u00b7 kernel 6.1.0";
    s.webview_version = "2.50.1";
    s.desktop.window_manager = "Openbox";
    s.desktop.compositor = true;
    s.overlay_mode = "drawing";
    s.monitors.push_back({"DP-1", -1920, 0, 1920, 1080, 1.5, false});
    s.monitors.push_back({std::nullopt, 0, 0, 2560, 1440, 1.0, true});
    s.config =
        nlohmann::json::parse(R"({"general":{"theme":"dark","autostart":false},"empty":[]})");
    s.description = "says \"hi\"\nthen 中文";
    s.summary.total = 1;
    s.summary.actions = 1;
    s.frontend_events.push_back(
        DiagnosticEvent{42, "info", "action", "undo", nlohmann::json::parse(R"({"b":1,"a":{}})")});
    s.log_tail = "line one\nline two\n";
    EXPECT_EQ(diagnostics::snapshot_to_pretty_text(s), R"({
  "exportedAt": "2026-03-01T08:05:09Z",
  "appVersion": "0.1.0",
  "appIdentifier": "com.quillora.app",
  "platform": "linux",
  "arch": "x86_64",
  "osVersion": "Debian GNU/Linux 12 (bookworm) · kernel 6.1.0",
  "webviewVersion": "2.50.1",
  "gtkVersion": null,
  "desktop": {
    "session": null,
    "windowManager": "Openbox",
    "compositor": true
  },
  "locale": null,
  "overlayMode": "drawing",
  "whiteboardMode": false,
  "monitors": [
    {
      "name": "DP-1",
      "x": -1920,
      "y": 0,
      "width": 1920,
      "height": 1080,
      "scaleFactor": 1.5,
      "isPrimary": false
    },
    {
      "name": null,
      "x": 0,
      "y": 0,
      "width": 2560,
      "height": 1440,
      "scaleFactor": 1.0,
      "isPrimary": true
    }
  ],
  "config": {
    "empty": [],
    "general": {
      "autostart": false,
      "theme": "dark"
    }
  },
  "description": "says \"hi\"\nthen 中文",
  "summary": {
    "total": 1,
    "errors": 0,
    "warnings": 0,
    "sessions": 0,
    "actions": 1,
    "pointers": 0,
    "other": 0,
    "sinceLaunch": 0
  },
  "frontendEvents": [
    {
      "ts": 42,
      "level": "info",
      "category": "action",
      "message": "undo",
      "detail": {
        "a": {},
        "b": 1
      }
    }
  ],
  "logTail": "line one\nline two\n"
})");
}

TEST(DiagnosticsSnapshot, TimeStampAndDefaultFileName) {
    using namespace std::chrono;
    auto when = sys_days{year{2026} / 3 / 1} + hours{8} + minutes{5} + seconds{9} + milliseconds{7};
    std::string stamp = diagnostics::format_exported_at(when);
    EXPECT_EQ(stamp, "2026-03-01T08:05:09Z");
    EXPECT_EQ(diagnostics::export_file_name(stamp),
              "quillora-diagnostics-2026-03-01T08-05-09Z.json");
    EXPECT_EQ(diagnostics::export_file_name("unknown"), "quillora-diagnostics-unknown.json");
}

TEST(DiagnosticsSnapshot, OsVersionFromReleaseFileAndKernel) {
    struct Case {
        std::string release;
        std::string kernel;
        std::optional<std::string> line;
    };
    const Case cases[] = {
        {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n", "6.1.0-18",
         "Debian GNU/Linux 12 (bookworm) \u00b7 kernel 6.1.0-18"},
        {"NAME='Arch Linux'\nVERSION=\"rolling\"\n", "6.9", "Arch Linux rolling \u00b7 kernel 6.9"},
        {"PRETTY_NAME=\"Say \\\"x\\\"\"", "", "Say \"x\""},
        {"", "6.9", "kernel 6.9"},
        {"PRETTY_NAME=\n", "", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(diagnostics::os_version_line(c.release, c.kernel), c.line) << c.release;
    }
}

TEST(DiagnosticsSnapshot, LogTailComesFromTheNewestDailyFile) {
    fs::path dir = scratch("logs");
    write(dir / "quillora.log.2026-02-28", "older\n");
    write(dir / "quillora.log.2026-03-01", "first\nnewest\n");
    fs::create_directories(dir / "quillora.log.2026-03-02");  // a folder is not a log
    write(dir / "other.log", "no\n");
    EXPECT_EQ(diagnostics::newest_log_tail(dir), "first\nnewest\n");

    std::string kept(diagnostics::kLogTailBytes - 5, 'b');
    write(dir / "quillora.log.2026-03-01", std::string(10, 'a') + "\n" + kept + "\n");
    EXPECT_EQ(diagnostics::newest_log_tail(dir), kept + "\n") << "partial first line dropped";
    EXPECT_EQ(diagnostics::newest_log_tail(dir / "missing"), "");
    fs::remove_all(dir);
}

TEST(DiagnosticsExport, WritesThroughATemporaryFileIntoNewFolders) {
    fs::path dir = scratch("export");
    fs::path target = dir / "new" / "deeper" / "out.json";
    ASSERT_FALSE(diagnostics::write_export_file(target, "{}"));
    std::ifstream in(target);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, "{}");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(target.parent_path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"out.json"}) << "no temporary file left behind";

    fs::permissions(dir / "new" / "deeper", fs::perms::owner_read | fs::perms::owner_exec);
    if (::geteuid() != 0) {
        EXPECT_TRUE(diagnostics::write_export_file(target, "{\"a\":1}")) << "read-only folder";
    }
    fs::permissions(dir / "new" / "deeper", fs::perms::owner_all);
    fs::remove_all(dir);
}

TEST(DiagnosticsExport, OnlyFilesThisRunExportedCountAsExports) {
    fs::path dir = scratch("remember");
    write(dir / "a.json", "{}");
    write(dir / "b.json", "{}");
    diagnostics::remember_exported_file(dir / "a.json");
    EXPECT_TRUE(diagnostics::is_exported_file(dir / "a.json"));
    EXPECT_TRUE(diagnostics::is_exported_file(dir / "sub" / ".." / "a.json"));
    EXPECT_FALSE(diagnostics::is_exported_file(dir / "b.json"));
    EXPECT_FALSE(diagnostics::is_exported_file("/etc/passwd"));
    fs::remove_all(dir);
}
