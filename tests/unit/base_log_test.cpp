/*
 * Tests the logger from filter and line layout to the running log. Filter and format are checked
 * as plain functions; the LogFile tests install the one process-wide log, write through the free
 * functions and read the dated files back. A call passes the filter, enters a bounded queue and is
 * written out by a writer, so a test must flush or release the guard before it reads. Only one log
 * may exist at once, and each test has to let go of its own.
 */
#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>

#include "base/log.hpp"
#include "log_capture.hpp"

namespace fs = std::filesystem;
using namespace std::chrono;
using logging::Level;

namespace {

system_clock::time_point at(const char* when_utc, int micros = 0) {
    // Zeroed first, because strptime sets only the fields named in the format. timegm then reads
    // the result as UTC, so the local time zone has no influence.
    std::tm tm{};
    strptime(when_utc, "%Y-%m-%d %H:%M:%S", &tm);
    return system_clock::from_time_t(timegm(&tm)) + microseconds(micros);
}

TEST(LogFilter, TheMostSpecificDirectiveDecides) {
    struct Case {
        const char* directives;
        Level level;
        const char* target;
        bool passes;
    };
    // A directive's target is a plain text prefix: "quillora" covers quillora_lib, and
    // "quillora_lib::pin=off" also silences quillora_lib::pin_drag. Where several match, the
    // longest decides. A target without a level lets everything through, targets are
    // case-sensitive but levels are not, and empty pieces between commas are skipped. With no
    // directive left, even errors are blocked.
    const Case cases[] = {
        {"quillora=info", Level::Info, "quillora_lib", true},
        {"quillora=info", Level::Warn, "quillora_lib::config", true},
        {"quillora=info", Level::Debug, "quillora_lib::config", false},
        {"quillora=info", Level::Info, "webkit", false},
        {"debug", Level::Debug, "webkit", true},
        {"warn,quillora_lib::capture=trace", Level::Trace, "quillora_lib::capture", true},
        {"warn,quillora_lib::capture=trace", Level::Info, "quillora_lib::config", false},
        {"quillora=debug,quillora_lib::pin=off", Level::Error, "quillora_lib::pin", false},
        {"quillora=debug,quillora_lib::pin=off", Level::Debug, "quillora_lib::pin_drag", false},
        {"quillora=debug,quillora_lib::pin=off", Level::Debug, "quillora_lib::zoom", true},
        {"quillora_lib", Level::Trace, "quillora_lib::zoom", true},
        {"Quillora=info", Level::Info, "quillora_lib", false},
        {",,quillora=INFO,", Level::Info, "quillora_lib", true},
        {",", Level::Error, "quillora_lib", false},
    };
    for (const auto& c : cases) {
        auto filter = logging::Filter::parse(c.directives);
        ASSERT_TRUE(filter) << c.directives;
        EXPECT_EQ(filter->enabled(c.level, c.target), c.passes) << c.directives << " " << c.target;
    }
}

TEST(LogFilter, TheEnvironmentValueReplacesTheDefaultOnlyWhenEveryDirectiveParses) {
    auto passes = [](const char* value, Level level, const char* target) {
        return logging::Filter::from_environment(value).enabled(level, target);
    };
    EXPECT_TRUE(passes(nullptr, Level::Info, "quillora_lib"));
    EXPECT_FALSE(passes(nullptr, Level::Debug, "quillora_lib"));
    EXPECT_FALSE(passes("", Level::Error, "quillora_lib")) << "set but empty lets nothing through";
    // "loud" is no level, so the whole value is discarded, including its valid first half: Info
    // passes by the default and Debug does not.
    EXPECT_TRUE(passes("quillora=debug,quillora=loud", Level::Info, "quillora_lib"));
    EXPECT_FALSE(passes("quillora=debug,quillora=loud", Level::Debug, "quillora_lib"));
    EXPECT_FALSE(passes("=debug", Level::Debug, "quillora_lib"));
    // A byte that is not valid UTF-8 also sends the whole value back to the default.
    EXPECT_FALSE(passes("quillora=debug\xFF", Level::Debug, "quillora_lib"));
    EXPECT_TRUE(passes("quillora=debug", Level::Debug, "quillora_lib::config"));
}

TEST(LogLine, LayoutWithAndWithoutColour) {
    auto time = at("2026-01-02 03:04:05", 123456);
    // The level is padded on the left to five characters, so INFO gets a second space before it
    // and ERROR does not.
    EXPECT_EQ(logging::format_line(time, Level::Info, "quillora_lib", "Starting Quillora", false),
              "2026-01-02T03:04:05.123456Z  INFO quillora_lib: Starting Quillora\n");
    EXPECT_EQ(logging::format_line(at("1999-12-31 23:59:59"), Level::Error, "x", "m", false),
              "1999-12-31T23:59:59.000000Z ERROR x: m\n");
    std::string coloured = logging::format_line(time, Level::Warn, "quillora_lib", "w", true);
    // Time and target are dimmed and only the level has a colour of its own; its padding lies
    // inside the coloured part.
    EXPECT_EQ(coloured,
              "\x1b[2m2026-01-02T03:04:05.123456Z\x1b[0m \x1b[33m WARN\x1b[0m "
              "\x1b[2mquillora_lib:\x1b[0m w\n");
    EXPECT_EQ(logging::log_file_name(time), "quillora.log.2026-01-02");
}

TEST(LogLine, NoColorNeedsANonEmptyValue) {
    EXPECT_TRUE(logging::colour_from_environment(nullptr));
    EXPECT_TRUE(logging::colour_from_environment(""));
    // A value that is not valid UTF-8 counts as not set, so colour stays on.
    EXPECT_TRUE(logging::colour_from_environment("\xFF"));
    EXPECT_FALSE(logging::colour_from_environment("1"));
}

struct FakeClock {
    // Atomic, so that the test may move the time while another thread asks for it.
    std::atomic<std::int64_t> micros;
    explicit FakeClock(system_clock::time_point start)
        : micros(duration_cast<microseconds>(start.time_since_epoch()).count()) {}
    logging::Clock clock() {
        // The returned function refers to this object, which must therefore outlive the log that
        // uses it.
        return [this] { return system_clock::time_point(microseconds(micros.load())); };
    }
    void set(system_clock::time_point t) {
        micros = duration_cast<microseconds>(t.time_since_epoch()).count();
    }
};

TEST(LogFile, LinesAfterUtcMidnightGoToTheNewDaysFile) {
    TempDir dir;
    FakeClock clock(at("2026-01-02 23:59:59", 999000));
    std::string out;
    logging::LogOptions options;
    options.directory = dir.path();
    options.clock = clock.clock();
    options.stdout_sink = [&](std::string_view line) { out += line; };
    auto guard = logging::start(std::move(options));
    ASSERT_TRUE(guard);
    logging::info(logging::kLib, "before midnight");
    // This line fails on its level and the next on its target. The exact comparison of the first
    // day's file shows that neither got through.
    logging::debug(logging::kLib, "filtered out");
    logging::info("webkit", "not ours");
    // Gets the first day's lines written before the clock moves on.
    logging::flush();
    clock.set(at("2026-01-03 00:00:00", 1));
    logging::warn(logging::kConfig, "after midnight");
    guard->reset();  // releasing the guard writes everything out

    std::string first = slurp(dir / "quillora.log.2026-01-02");
    std::string second = slurp(dir / "quillora.log.2026-01-03");
    // The log writes the first line itself when it starts, naming its folder.
    EXPECT_EQ(first,
              "2026-01-02T23:59:59.999000Z  INFO quillora_lib::diagnostics: Diagnostic log "
              "directory: " +
                  dir.path().string() +
                  "\n"
                  "2026-01-02T23:59:59.999000Z  INFO quillora_lib: before midnight\n");
    EXPECT_EQ(second, "2026-01-03T00:00:00.000001Z  WARN quillora_lib::config: after midnight\n");
    // The two outputs differ: standard output carries the colour codes and the file never does.
    EXPECT_NE(out.find("\x1b[32m INFO"), std::string::npos) << "standard output is coloured";
    EXPECT_EQ(first.find('\x1b'), std::string::npos);
    EXPECT_FALSE(logging::enabled(Level::Info, logging::kLib)) << "no sink after release";
}

TEST(LogFile, AFullQueueDropsTheNewestLineWithoutWaiting) {
    TempDir dir;
    logging::LogOptions options;
    options.directory = dir.path();
    options.queue_capacity = 3;
    // With no writer running, nothing leaves the queue and the number of dropped lines can be
    // predicted.
    options.start_writer = false;
    options.stdout_sink = [](std::string_view) {};
    auto guard = logging::start(std::move(options));
    ASSERT_TRUE(guard);
    auto started = steady_clock::now();
    for (int i = 0; i < 1000; ++i) logging::info(logging::kLib, "line {}", i);
    EXPECT_LT(steady_clock::now() - started, seconds(2));
    EXPECT_EQ(logging::dropped_lines(), 998u);
    logging::start_writer();
    logging::flush();
    std::string text = slurp(dir / logging::log_file_name(system_clock::now()));
    EXPECT_NE(text.find("line 0\n"), std::string::npos);
    EXPECT_NE(text.find("line 1\n"), std::string::npos);
    EXPECT_EQ(text.find("line 2\n"), std::string::npos);
}

TEST(LogFile, PlatformMessagesPassTheSameFilter) {
    {
        // The block ends the first log before the second is installed, which would otherwise be
        // refused.
        TempDir dir;
        LogCapture quiet(dir.path());
        g_log("Gtk", G_LOG_LEVEL_WARNING, "hidden by the default filter");
        EXPECT_FALSE(quiet.contains("hidden by the default filter"));
    }
    TempDir dir;
    LogCapture loud(dir.path(), *logging::Filter::parse("quillora=info,Gtk=warn"));
    g_log("Gtk", G_LOG_LEVEL_WARNING, "shown %d", 1);
    // GLib ranks a message below a warning, so "Gtk=warn" stops it. The critical one after it is
    // severe enough, but no directive names its domain.
    g_log("Gtk", G_LOG_LEVEL_MESSAGE, "below warn");
    g_log("GLib-GObject", G_LOG_LEVEL_CRITICAL, "other domain");
    EXPECT_TRUE(loud.contains(" WARN Gtk: shown 1\n")) << loud.text();
    EXPECT_FALSE(loud.contains("below warn"));
    EXPECT_FALSE(loud.contains("other domain"));
}

TEST(LogFile, ASecondInstallIsRefusedAndNothingIsLoggedBeforeTheFirst) {
    EXPECT_FALSE(logging::enabled(Level::Error, logging::kLib));
    TempDir dir;
    LogCapture capture(dir.path());
    logging::LogOptions options;
    options.directory = dir.path();
    EXPECT_FALSE(logging::start(std::move(options)));
}

TEST(LogFile, StoppingWhileOtherThreadsLogFreesTheLogOnlyOnceTheyAreOut) {
    TempDir dir;
    // Held by pointer so that the log can be torn down in mid-test, while the threads still run.
    auto capture = std::make_unique<LogCapture>(dir.path());
    std::atomic<bool> stop{false};
    std::atomic<int> written{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&] {
            while (!stop.load()) {
                // The counter is an argument and is raised even when the log is gone, so it keeps
                // counting calls after the stop.
                logging::info(logging::kLib, "busy {}", written.fetch_add(1));
            }
        });
    }
    while (written.load() < 2000) std::this_thread::yield();
    capture.reset();  // stops and frees the log while the threads still write
    // Waiting for 2000 more calls from this point makes sure that the threads really did call into
    // the stopped log.
    int after = written.load();
    while (written.load() < after + 2000) std::this_thread::yield();
    stop = true;
    for (auto& thread : threads) thread.join();
    EXPECT_FALSE(logging::enabled(Level::Error, logging::kLib));
    // A new log can be installed after the old one is gone.
    LogCapture again(dir.path());
    logging::info(logging::kLib, "again");
    EXPECT_TRUE(again.contains("again"));
}

TEST(LogFile, AFolderThatCannotBeCreatedFailsTheStart) {
    TempDir dir;
    // An ordinary file takes the place of the parent folder, so no folder can be created below it.
    std::ofstream(dir / "file") << "x";
    logging::LogOptions options;
    options.directory = dir / "file/logs";
    EXPECT_FALSE(logging::start(std::move(options)));
}

}  // namespace
