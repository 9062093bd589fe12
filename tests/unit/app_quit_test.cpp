/*
 * Tests the orderly exit and the watchdog behind it, plus the check for a development parent
 * process. A quit request records an event, releases the shortcuts, hides the tray icon, asks the
 * application to exit with 0 and arms a watchdog thread. The harness records threads, sleeps and
 * the forced exit instead of performing them, so a test can run the watchdog's body by hand and
 * see what it would do.
 */
#include <gtest/gtest.h>

#include "app/global_shortcuts.hpp"
#include "app/quit.hpp"
#include "app/tray.hpp"
#include "lifecycle_harness.hpp"
#include "log_capture.hpp"

namespace {

using namespace std::chrono_literals;

TEST(Quit, WatchdogTimesInWholeMilliseconds) {
    EXPECT_EQ(app::whole_millis(app::kTrayQuitWatchdog), 1500);
    EXPECT_EQ(app::whole_millis(app::kConsoleQuitWatchdog), 750);
    // The value is one nanosecond short of 2001 ms and must give 2000, so fractions are dropped,
    // not rounded.
    EXPECT_EQ(app::whole_millis(2s + 999'999ns), 2000);
}

TEST(Quit, AGracefulQuitReleasesEverythingAndExitsWithZero) {
    TempDir dir;
    LogCapture log(dir.path());
    LifecycleHarness h;
    *base::lock_or_recover(h.state->config) = config::startup_config();
    // Shortcuts and tray icon are set up first, so that the checks after the quit can see them
    // being released.
    app::register_global_shortcuts(h.app);
    ASSERT_TRUE(app::create_tray_icon(h.app));

    app::request_quit(h.app, "tray", app::kTrayQuitWatchdog);

    EXPECT_EQ(h.recorded(),
              (std::vector<std::vector<std::string>>{{"session", "quit requested", "tray"}}));
    EXPECT_TRUE(h.keys->registered.empty());
    EXPECT_FALSE(h.app.tray("main")->visible);
    EXPECT_EQ(h.app.exit_code, 0);
    // The watchdog's thread is only recorded here, so its body has not run and no forced exit can
    // have happened yet.
    ASSERT_EQ(h.spawned.size(), 1u);
    EXPECT_EQ(h.spawned[0].name, "quillora-quit-watchdog");
    EXPECT_FALSE(h.forced_exit);  // the watchdog has not fired
    EXPECT_FALSE(log.contains("WARN")) << log.text();
}

TEST(Quit, TheWatchdogWaitsItsTimeThenForcesExitCodeZero) {
    struct Case {
        const char* reason;
        std::chrono::nanoseconds watchdog;
        const char* line;
    };
    const Case cases[] = {
        {"tray", app::kTrayQuitWatchdog, "Quit did not finish within 1500ms; forcing process exit"},
        {"console", app::kConsoleQuitWatchdog,
         "Quit did not finish within 750ms; forcing process exit"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        LogCapture log(dir.path());
        LifecycleHarness h;
        app::request_quit(h.app, c.reason, c.watchdog);
        // The test runs element 0 below, so it must stop here if no thread was requested.
        ASSERT_EQ(h.spawned.size(), 1u);
        // Arming must not wait: the delay belongs to the watchdog's thread, not to the caller.
        EXPECT_TRUE(h.slept.empty());
        h.spawned[0].body();  // the stalled exit: the watchdog's thread runs out its time
        // The recorded wait must be the duration passed in, and the log line repeats it in
        // milliseconds.
        EXPECT_EQ(h.slept, (std::vector<std::chrono::nanoseconds>{c.watchdog}));
        EXPECT_EQ(h.forced_exit, 0);
        EXPECT_TRUE(log.contains(std::string("WARN quillora_lib: ") + c.line)) << log.text();
    }
}

// Quit requests are not merged: each records its event, arms a thread and hides the icon, and
// hiding an already hidden icon does no harm.
TEST(Quit, ASecondQuitArmsASecondWatchdogAndHidesTheIconAgain) {
    LifecycleHarness h;
    ASSERT_TRUE(app::create_tray_icon(h.app));
    app::request_quit(h.app, "console", app::kConsoleQuitWatchdog);
    app::request_quit(h.app, "console", app::kConsoleQuitWatchdog);
    EXPECT_EQ(h.recorded().size(), 2u);
    EXPECT_EQ(h.spawned.size(), 2u);
    auto& calls = h.app.tray("main")->calls;
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "hide"), 2);
}

TEST(Quit, AWatchdogThatCannotStartOnlyWarns) {
    TempDir dir;
    LogCapture log(dir.path());
    LifecycleHarness h;
    // Makes starting a thread fail, which must cost only the fallback: the event is still recorded
    // and the exit still requested.
    h.refuse_threads = true;
    app::request_quit(h.app, "console", app::kConsoleQuitWatchdog);
    EXPECT_TRUE(log.contains(
        "WARN quillora_lib: Failed to arm quit watchdog; relying on the graceful exit"));
    EXPECT_EQ(h.app.exit_code, 0);
    EXPECT_EQ(h.recorded().size(), 1u);
}

TEST(ParentWatch, OnlyTheDevelopmentToolIsWatched) {
    EXPECT_TRUE(app::is_development_parent(QUILLORA_DEV_PARENT));
    std::string upper = QUILLORA_DEV_PARENT;
    // The cast matters because toupper is undefined for negative char values. The upper-case form
    // must match too, so the comparison ignores letter case.
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(app::is_development_parent(upper));
    // An empty name and near misses must not match. "dbus-run-sessio" is 15 characters long, the
    // length to which Linux cuts a process's short name.
    for (const char* other : {"bash", "systemd", "", "dbus-run-sessio", "xdbus-run-session"}) {
        EXPECT_FALSE(app::is_development_parent(other)) << other;
    }
}

}  // namespace
