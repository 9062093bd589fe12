#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "diagnostics/store.hpp"
#include "log_capture.hpp"

namespace fs = std::filesystem;
using diagnostics::DiagnosticEvent;

namespace {

DiagnosticEvent event(std::string category, std::uint64_t ts = 1) {
    return DiagnosticEvent{ts, "info", std::move(category), "m", std::nullopt};
}

TEST(DiagnosticsStore, QueuesRouteByExactCategoryAndKeepTheirBounds) {
    diagnostics::DiagnosticsStore store;
    for (std::uint64_t i = 0; i < 301; ++i) push_recent_event(store, event("action", i));
    for (int i = 0; i < 60; ++i) push_recent_event(store, event("pointer"));
    for (int i = 0; i < 30; ++i) push_recent_event(store, event("console"));
    for (int i = 0; i < 30; ++i) push_recent_event(store, event("runtime"));
    push_recent_event(store, event("Pointer", 1000));
    push_recent_event(store, event("pointer ", 1001));
    EXPECT_EQ(store.general_events.size(), 300u);
    EXPECT_EQ(store.general_events.front().ts, 3u) << "the two oldest general events dropped";
    EXPECT_EQ(store.general_events.back().ts, 1001u);
    EXPECT_EQ(store.pointer_events.size(), 50u);
    EXPECT_EQ(store.console_events.size(), 40u);
    EXPECT_EQ(store.console_events.back().category, "runtime");
    EXPECT_EQ(diagnostics::summarize_diagnostics(store).total, 390u);
}

TEST(DiagnosticsEvent, WrittenFormKeepsKeyOrderAndSortsDetail) {
    DiagnosticEvent e{42, "info", "action", "undo \"x\"",
                      nlohmann::json::parse(R"({"b":1,"a":{"d":2,"c":3}})")};
    EXPECT_EQ(
        diagnostics::event_to_line(e),
        R"({"ts":42,"level":"info","category":"action","message":"undo \"x\"","detail":{"a":{"c":3,"d":2},"b":1}})");
    e.detail.reset();
    EXPECT_EQ(diagnostics::event_to_line(e),
              R"({"ts":42,"level":"info","category":"action","message":"undo \"x\""})");
}

TEST(DiagnosticsEvent, ReadFormIsStrict) {
    struct Case {
        const char* text;
        bool ok;
    };
    const Case cases[] = {
        {R"({"ts":1,"level":"info","category":"c","message":"m"})", true},
        {R"({"ts":1,"level":"info","category":"c","message":"m","detail":null,"extra":5})", true},
        {R"([1,"info","c","m",{"k":1}])", true},
        {R"({"ts":-1,"level":"info","category":"c","message":"m"})", false},
        {R"({"ts":1.5,"level":"info","category":"c","message":"m"})", false},
        {R"({"ts":1,"level":"info","category":"c"})", false},
        {R"({"ts":1,"ts":1,"level":"info","category":"c","message":"m"})", false},
        {R"({"ts":1,"level":2,"category":"c","message":"m"})", false},
        {R"({"ts":1,"level":"info","category":"c","message":"m"} x)", false},
        {R"({"ts":1,"level":"info","category":"c","message":"m")", false},
    };
    for (const auto& c : cases) {
        auto result = diagnostics::event_from_json_text(c.text);
        EXPECT_EQ(result.has_value(), c.ok) << c.text;
    }
    auto with_null = diagnostics::event_from_json_text(
        R"({"ts":1,"level":"info","category":"c","message":"m","detail":null})");
    ASSERT_TRUE(with_null);
    EXPECT_FALSE(with_null->detail);
}

TEST(DiagnosticsFile, TailStartsAtALineBoundaryOnlyWhenCut) {
    TempDir dir;
    fs::path file = dir / "f";
    std::ofstream(file, std::ios::binary) << "abc\ndef\nghi";
    EXPECT_EQ(*diagnostics::read_file_tail(file, 100), "abc\ndef\nghi");
    EXPECT_EQ(*diagnostics::read_file_tail(file, 6), "ghi") << "\"f\\nghi\" loses its cut line";
    EXPECT_EQ(*diagnostics::read_file_tail(file, 3), "ghi") << "no line break: kept whole";
    std::ofstream(file, std::ios::binary) << "x\xFFy";
    EXPECT_EQ(*diagnostics::read_file_tail(file, 100), "x\xEF\xBF\xBDy");
    EXPECT_FALSE(diagnostics::read_file_tail(dir / "missing", 10));
}

TEST(DiagnosticsFile, LineReaderSkipsBadLinesAndGoesOn) {
    std::string text =
        "\n"
        R"({"ts":1,"level":"info","category":"a","message":"one"})"
        "\r\n"
        "garbage\n"
        R"(  {"ts":2,"level":"info","category":"a","message":"two"}  )"
        "\n"
        R"({"ts":3,"level":"info","category":"a","message":"half)"
        "\n"
        R"({"ts":4,"level":"info","category":"a","message":"four"}{})"
        "\n"
        R"({"ts":5,"level":"info","category":"a","message":"five"})";
    diagnostics::DiagnosticLineReader reader(text);
    std::vector<std::uint64_t> seen;
    while (auto e = diagnostics::parse_next_diagnostic_event(reader)) seen.push_back(e->ts);
    EXPECT_EQ(seen, (std::vector<std::uint64_t>{1, 2, 5}));
}

TEST(DiagnosticsFile, RecordingAppendsAndCutsBackPastTwoMebibytes) {
    TempDir dir;
    fs::path file = dir / "diagnostics.jsonl";
    base::Guarded<diagnostics::DiagnosticsStore> store;
    // 2,097,152 bytes after the next append: left alone.
    DiagnosticEvent probe = event("action", 7);
    std::string line = diagnostics::event_to_line(probe) + "\n";
    std::string filler_line(99, 'x');
    filler_line += "\n";
    std::string filler;
    while (filler.size() + filler_line.size() + line.size() <= diagnostics::kDiagnosticsFileLimit) {
        filler += filler_line;
    }
    filler +=
        std::string(diagnostics::kDiagnosticsFileLimit - filler.size() - line.size() - 1, 'y') +
        "\n";
    std::ofstream(file, std::ios::binary) << filler;
    diagnostics::record_diagnostic_event_at(store, probe, file);
    EXPECT_EQ(fs::file_size(file), diagnostics::kDiagnosticsFileLimit);

    diagnostics::record_diagnostic_event_at(store, event("action", 8), file);
    auto size = fs::file_size(file);
    EXPECT_LE(size, diagnostics::kDiagnosticsTailBytes);
    EXPECT_GT(size, diagnostics::kDiagnosticsTailBytes - 200);
    std::string text = slurp(file);
    EXPECT_EQ(text.front(), 'x') << "starts at a line start";
    EXPECT_NE(text.find(R"("ts":8,)"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "diagnostics.jsonl.tmp"));
    EXPECT_EQ(lock_or_recover(store)->general_events.size(), 2u);
}

TEST(DiagnosticsFile, AFailedCutLeavesTheWholeFile) {
    struct NoRename : base::FileOps {
        base::FileOps& r = base::real_file_ops();
        base::EntryKind entry_kind(const fs::path& p) override { return r.entry_kind(p); }
        base::EntryKind target_kind(const fs::path& p) override { return r.target_kind(p); }
        std::optional<fs::path> read_symlink(const fs::path& p) override {
            return r.read_symlink(p);
        }
        std::optional<fs::file_time_type> modified_time(const fs::path& p) override {
            return r.modified_time(p);
        }
        std::optional<std::uintmax_t> file_size(const fs::path& p) override {
            return r.file_size(p);
        }
        base::Result<std::string, base::ReadFailure> read_file(const fs::path& p,
                                                               std::size_t m) override {
            return r.read_file(p, m);
        }
        std::error_code write_file_synced(const fs::path& p, std::string_view b) override {
            return r.write_file_synced(p, b);
        }
        std::error_code append_file(const fs::path& p, std::string_view b) override {
            return r.append_file(p, b);
        }
        std::error_code rename(const fs::path&, const fs::path&) override {
            return std::make_error_code(std::errc::permission_denied);
        }
        std::error_code rename_noreplace(const fs::path& a, const fs::path& b) override {
            return r.rename_noreplace(a, b);
        }
        std::error_code remove(const fs::path& p) override { return r.remove(p); }
        std::error_code create_directories(const fs::path& p) override {
            return r.create_directories(p);
        }
        std::error_code sync_directory(const fs::path& p) override { return r.sync_directory(p); }
    } ops;
    TempDir dir;
    fs::path file = dir / "diagnostics.jsonl";
    std::ofstream(file, std::ios::binary) << std::string(diagnostics::kDiagnosticsFileLimit, '\n');
    base::Guarded<diagnostics::DiagnosticsStore> store;
    diagnostics::record_diagnostic_event_at(store, event("action"), file, ops);
    EXPECT_GT(fs::file_size(file), diagnostics::kDiagnosticsFileLimit);
    EXPECT_EQ(lock_or_recover(store)->general_events.size(), 1u) << "the event is still kept";
}

TEST(DiagnosticsFile, HydrationKeepsTheNewestOfEachQueue) {
    TempDir dir;
    LogCapture log(dir / "logs");
    fs::path file = dir / "diagnostics.jsonl";
    {
        std::ofstream out(file, std::ios::binary);
        for (std::uint64_t i = 0; i < 400; ++i)
            out << diagnostics::event_to_line(event("action", i)) << "\n";
        out << "not an event\n\n";
        for (std::uint64_t i = 0; i < 80; ++i)
            out << diagnostics::event_to_line(event("pointer", i)) << "\n";
        out << R"({"ts":1,"level":"info","cat)";
    }
    base::Guarded<diagnostics::DiagnosticsStore> store;
    auto total = diagnostics::hydrate_diagnostics_store_from(store, file);
    EXPECT_EQ(total, 350u);
    auto held = lock_or_recover(store);
    EXPECT_EQ(held->general_events.front().ts, 100u);
    EXPECT_EQ(held->pointer_events.front().ts, 30u);
    EXPECT_TRUE(
        log.contains("INFO quillora_lib::diagnostics: Hydrated 350 diagnostic events from disk"));
}

TEST(DiagnosticsFile, NothingReadableLeavesTheQueuesAlone) {
    TempDir dir;
    LogCapture log(dir / "logs");
    fs::path file = dir / "diagnostics.jsonl";
    std::ofstream(file) << "\n  \nbad\n";
    base::Guarded<diagnostics::DiagnosticsStore> store;
    push_recent_event(*lock_or_recover(store), event("action"));
    EXPECT_FALSE(diagnostics::hydrate_diagnostics_store_from(store, file));
    EXPECT_FALSE(diagnostics::hydrate_diagnostics_store_from(store, dir / "missing"));
    EXPECT_EQ(lock_or_recover(store)->general_events.size(), 1u);
    EXPECT_FALSE(log.contains("Hydrated"));
}

TEST(DiagnosticsFolder, PortableOrStateHome) {
    TempDir dir;
    auto portable =
        diagnostics::resolve_diagnostics_dir(dir.path(), std::nullopt, "com.quillora.app");
    ASSERT_TRUE(portable);
    EXPECT_EQ(*portable, dir / "data/logs");
    EXPECT_TRUE(fs::is_directory(*portable));
    auto installed =
        diagnostics::resolve_diagnostics_dir(std::nullopt, dir / "state", "com.quillora.app");
    EXPECT_EQ(*installed, dir / "state/com.quillora.app/logs/logs");
    std::ofstream(dir / "blocker") << "x";
    auto blocked = diagnostics::resolve_diagnostics_dir(std::nullopt, dir / "blocker", "id");
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error().kind(), base::AppError::Kind::Other);
}

}  // namespace
