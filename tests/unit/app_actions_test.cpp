/*
 * Runs the shortcut, tray and settings window actions against a fake application and checks what
 * they leave behind. A LifecycleHarness supplies that application with its state; the tables build
 * a new one for nearly every row, so no mode, window or record carries over. Two kinds of events
 * must be kept apart: recorded() holds the diagnostic records, while app.events and events() hold
 * what was sent to pages. Delayed work and spawned threads are collected by the fakes, so a test
 * can look at them without waiting.
 */
#include <gtest/gtest.h>

#include "app/actions.hpp"
#include "app/settings_window.hpp"
#include "app/tray.hpp"
#include "lifecycle_harness.hpp"
#include "log_capture.hpp"

namespace {

using Events = std::vector<std::vector<std::string>>;
using platform::KeyState;
using Shortcut = void (*)(shell::App&, KeyState);

struct ShortcutCase {
    const char* name;
    Shortcut handler;
    std::vector<std::string> event;  // empty: none recorded
};

// Pinning from the clipboard shares the handlers' signature but records nothing on a press, hence
// its empty event.
const ShortcutCase kShortcuts[] = {
    {"toggle drawing",
     app::on_toggle_drawing_shortcut,
     {"session", "toggle drawing requested", "global-shortcut"}},
    {"clear drawing",
     app::on_clear_drawing_shortcut,
     {"action", "canvas cleared", "global-shortcut"}},
    {"toggle penetration",
     app::on_toggle_penetration_shortcut,
     {"action", "toggle penetration requested", "global-shortcut"}},
    {"zoom", app::on_zoom_shortcut, {"action", "zoom toggle requested", "global-shortcut"}},
    {"pin from clipboard", app::pin_from_clipboard, {}},
};

TEST(ShortcutActions, EachPressRecordsItsEventAndReleasesRecordNothing) {
    for (const auto& c : kShortcuts) {
        LifecycleHarness h;
        // The release comes first on the same harness, so the list compared after the press can
        // hold nothing but what the press recorded.
        c.handler(h.app, KeyState::Released);
        EXPECT_TRUE(h.recorded().empty()) << c.name;
        c.handler(h.app, KeyState::Pressed);
        Events expected;
        if (!c.event.empty()) expected.push_back(c.event);
        EXPECT_EQ(h.recorded(), expected) << c.name;
    }
}

TEST(ShortcutActions, DuringACaptureTheEventIsRecordedAndNothingElseHappens) {
    for (auto mode : {config::OverlayMode::Hidden, config::OverlayMode::Drawing,
                      config::OverlayMode::Penetration, config::OverlayMode::Preserved}) {
        LifecycleHarness h;
        h.set_mode(mode);
        // The flag stands for a capture in progress. Without it the drawing toggle alone would
        // change the mode in all four rows, so an unchanged mode shows that the handlers stopped
        // after recording.
        h.capture->active = true;
        app::on_toggle_drawing_shortcut(h.app, KeyState::Pressed);
        app::on_clear_drawing_shortcut(h.app, KeyState::Pressed);
        app::on_toggle_penetration_shortcut(h.app, KeyState::Pressed);
        app::on_zoom_shortcut(h.app, KeyState::Pressed);
        // One record for each of the four handlers called above.
        EXPECT_EQ(h.recorded().size(), 4u);
        EXPECT_EQ(h.mode(), mode);
        EXPECT_TRUE(h.app.events.empty());  // nothing reached the pages
    }
}

using config::OverlayMode;

TEST(ModeActions, TheDrawingToggleMovesEveryModeOn) {
    struct Case {
        OverlayMode from;
        bool preserve;
        OverlayMode to;
    };
    // The preserve setting is tried both ways where it decides the result, on leaving Drawing: off
    // leads to Hidden, on to Preserved. Penetration goes back to Drawing and does not switch the
    // overlay off.
    const Case cases[] = {
        {OverlayMode::Hidden, false, OverlayMode::Drawing},
        {OverlayMode::Preserved, false, OverlayMode::Drawing},
        {OverlayMode::Drawing, false, OverlayMode::Hidden},
        {OverlayMode::Drawing, true, OverlayMode::Preserved},
        {OverlayMode::Penetration, false, OverlayMode::Drawing},
    };
    for (const auto& c : cases) {
        LifecycleHarness h;
        h.set_general(c.preserve, false);
        h.set_mode(c.from);
        app::toggle_drawing_mode(h.app);
        EXPECT_EQ(h.mode(), c.to) << config::mode_name(c.from) << " preserve " << c.preserve;
    }
}

TEST(ModeActions, ClickThroughFlipsOnlyBetweenDrawingAndPenetration) {
    // Hidden and Preserved lead to themselves: the flip must not start drawing from a mode in
    // which nobody is drawing.
    const std::pair<OverlayMode, OverlayMode> cases[] = {
        {OverlayMode::Drawing, OverlayMode::Penetration},
        {OverlayMode::Penetration, OverlayMode::Drawing},
        {OverlayMode::Hidden, OverlayMode::Hidden},
        {OverlayMode::Preserved, OverlayMode::Preserved},
    };
    for (const auto& [from, to] : cases) {
        LifecycleHarness h;
        h.set_mode(from);
        app::flip_penetration_mode(h.app);
        EXPECT_EQ(h.mode(), to) << config::mode_name(from);
    }
}

TEST(ModeActions, ClearKeepsTheCanvasWhileDrawingAndResetsAndHidesThePreservedLayer) {
    struct Case {
        OverlayMode from;
        std::vector<std::string> emitted;
        OverlayMode to;
    };
    // The word after the event name is its payload: true where the mode stays as it is, false
    // where the preserved layer is dropped and the overlay goes to Hidden. From Hidden there is
    // nothing to clear, so nothing is sent.
    const Case cases[] = {
        {OverlayMode::Drawing, {"clear-drawing true"}, OverlayMode::Drawing},
        {OverlayMode::Penetration, {"clear-drawing true"}, OverlayMode::Penetration},
        {OverlayMode::Preserved, {"clear-drawing false"}, OverlayMode::Hidden},
        {OverlayMode::Hidden, {}, OverlayMode::Hidden},
    };
    for (const auto& c : cases) {
        LifecycleHarness h;
        h.set_mode(c.from);
        app::on_clear_drawing_shortcut(h.app, KeyState::Pressed);
        EXPECT_EQ(h.events({"clear-drawing"}), c.emitted) << config::mode_name(c.from);
        EXPECT_EQ(h.mode(), c.to) << config::mode_name(c.from);
    }
}

TEST(ModeActions, AFailedClearStillHidesThePreservedLayer) {
    TempDir dir;
    // The order of these declarations matters at the end: the harness goes first, then the
    // capture, and last the directory it writes into.
    LogCapture log(dir.path());
    LifecycleHarness h;
    h.set_mode(OverlayMode::Preserved);
    // Makes the fake application fail when this event is emitted. The change to Hidden must not
    // depend on the page having received it.
    h.app.failing_events.insert("clear-drawing");
    app::on_clear_drawing_shortcut(h.app, KeyState::Pressed);
    EXPECT_EQ(h.mode(), OverlayMode::Hidden);
    EXPECT_TRUE(log.contains("WARN quillora_lib::overlay: Failed to emit clear-drawing: "))
        << log.text();
}

TEST(ModeActions, ZoomFromTheShortcutAtOnceAndFromTheMenu120msLater) {
    LifecycleHarness h;
    app::on_zoom_shortcut(h.app, KeyState::Pressed);
    // restoreMode is the mode from before the zoom, so it says hidden although the overlay is
    // already in Drawing by the time of the next check.
    EXPECT_EQ(h.events({"zoom-toggle"}),
              (std::vector<std::string>{R"(zoom-toggle {"restoreMode":"hidden"})"}));
    EXPECT_EQ(h.mode(), OverlayMode::Drawing);

    LifecycleHarness tray;
    app::handle_tray_menu_event(tray.app, "zoom");
    EXPECT_TRUE(tray.events({"zoom-toggle"}).empty());
    // The fake application keeps delayed work in a list and does not run it. The test reads the
    // delay from the entry and then calls the task itself, so nothing waits 120 ms.
    ASSERT_EQ(tray.app.delayed.size(), 1u);
    EXPECT_EQ(tray.app.delayed[0].first, std::chrono::milliseconds(120));
    tray.app.delayed[0].second();
    EXPECT_EQ(tray.events({"zoom-toggle"}).size(), 1u);
}

TEST(TrayActions, OnlyALeftButtonReleaseTogglesDrawing) {
    using shell::MouseButton;
    using shell::TrayEventKind;
    // Each row differs in exactly one field from the event accepted below, a left Click with true
    // for the release, so each condition is tested by itself.
    const shell::TrayIconEvent ignored[] = {
        {"main", TrayEventKind::Click, MouseButton::Left, false},
        {"main", TrayEventKind::Click, MouseButton::Right, true},
        {"main", TrayEventKind::Click, MouseButton::Middle, true},
        {"main", TrayEventKind::DoubleClick, MouseButton::Left, true},
        {"main", TrayEventKind::Enter, MouseButton::Left, true},
        {"main", TrayEventKind::Move, MouseButton::Left, true},
        {"main", TrayEventKind::Leave, MouseButton::Left, true},
    };
    // One harness takes all the ignored events and then the accepted one; the single record at the
    // end shows that the others added nothing.
    LifecycleHarness h;
    for (const auto& event : ignored) app::on_tray_icon_event(h.app, event);
    EXPECT_TRUE(h.recorded().empty());
    app::on_tray_icon_event(h.app, {"main", TrayEventKind::Click, MouseButton::Left, true});
    EXPECT_EQ(h.recorded(), (Events{{"session", "toggle drawing requested", "tray"}}));
}

TEST(TrayActions, MenuItemsRecordOnlyWhereTheyShould) {
    struct Case {
        const char* id;
        Events events;
    };
    // "zoom" has no record here because its work sits in the delayed list, which this test does
    // not run. "quit" has a test of its own below, since it ends the program.
    const Case cases[] = {
        {"toggle_drawing", {{"session", "toggle drawing requested", "tray-menu"}}},
        {"zoom", {}},
        {"settings", {}},
        {"help", {}},
        {"about", {}},
        {"unknown", {}},
        {"Quit", {}},  // ids are compared exactly
    };
    for (const auto& c : cases) {
        LifecycleHarness h;
        app::handle_tray_menu_event(h.app, c.id);
        EXPECT_EQ(h.recorded(), c.events) << c.id;
        // exit_code is empty until something asks to exit, so this also catches "Quit" being taken
        // for "quit".
        EXPECT_FALSE(h.app.exit_code) << c.id;
    }
}

TEST(TrayActions, SettingsItemsCreateTheWindowHiddenOnTheirTab) {
    struct Case {
        const char* id;
        const char* url;
    };
    const Case cases[] = {
        {"settings", "index.html#settings"},
        {"help", "index.html#settings/help"},
        {"about", "index.html#settings/about"},
    };
    for (const auto& c : cases) {
        LifecycleHarness h;
        // The lock is a temporary and is released at the end of this statement, before the handler
        // needs the configuration.
        base::lock_or_recover(h.state->config)->general.theme = config::ThemePreference::Light;
        app::handle_tray_menu_event(h.app, c.id);
        // The pointer is borrowed: the application keeps the window alive, so it holds for as long
        // as the window stays open.
        auto* window = dynamic_cast<shell::fake::FakeWindow*>(h.app.get_window("settings").get());
        ASSERT_NE(window, nullptr) << c.id;
        EXPECT_EQ(window->options.url, c.url);
        EXPECT_FALSE(window->visible) << "the page reveals it";
        EXPECT_EQ(window->theme, shell::Theme::Light) << c.id;
        // A new window gets its tab through the URL, so no switch-tab event is needed.
        EXPECT_TRUE(h.app.events.empty()) << c.id;
    }
}

TEST(TrayActions, ASettingsItemShowsTheOpenWindowAndSwitchesItsTab) {
    LifecycleHarness h;
    app::handle_tray_menu_event(h.app, "settings");
    auto* window = dynamic_cast<shell::fake::FakeWindow*>(h.app.get_window("settings").get());
    ASSERT_NE(window, nullptr);
    // The window from the first item is still hidden, so this second one has to show it, focus it
    // and send the tab as an event. The URL stays as it was, since the page is not loaded again.
    app::handle_tray_menu_event(h.app, "about");
    EXPECT_TRUE(window->visible);
    EXPECT_TRUE(window->focused);
    ASSERT_EQ(h.app.events.size(), 1u);
    EXPECT_EQ(h.app.events[0].target, "settings");
    EXPECT_EQ(h.app.events[0].event, "switch-tab");
    EXPECT_EQ(h.app.events[0].payload, "about");
    EXPECT_EQ(window->options.url, "index.html#settings") << "one window, not a second";
}

TEST(SettingsWindow, TitleAndSizeFollowTheNativeLanguage) {
    // The second argument picks the language of the title: false gives English, true Chinese. The
    // first is the tab, and having none is allowed.
    auto english = app::settings_window_options(std::nullopt, false);
    EXPECT_EQ(english.title, "Quillora Settings");
    EXPECT_EQ(app::settings_window_options("general", true).title, "Quillora 设置");
    EXPECT_EQ(english.label, "settings");
    EXPECT_EQ(english.width, 660);
    EXPECT_EQ(english.height, 500);
    EXPECT_EQ(english.min_width, 540);
    EXPECT_EQ(english.min_height, 420);
    EXPECT_TRUE(english.resizable);
    EXPECT_TRUE(english.decorations);
    EXPECT_FALSE(english.always_on_top);
}

TEST(SettingsWindow, AWindowTheDesktopRefusesIsLoggedAndTriedAgainNextTime) {
    TempDir dir;
    LogCapture log(dir.path());
    LifecycleHarness h;
    // Makes the fake application refuse to create windows.
    h.app.refuse_windows = true;
    app::open_settings_window(h.app, "help");
    EXPECT_TRUE(log.contains("Failed to open settings window: no windows here"));
    EXPECT_EQ(h.app.get_window("settings"), nullptr);
    // The refused attempt must leave nothing behind under the label "settings"; otherwise this
    // second call would take the path for a window that is already open.
    h.app.refuse_windows = false;
    app::open_settings_window(h.app, "help");
    EXPECT_NE(h.app.get_window("settings"), nullptr);
}

TEST(TrayActions, QuitFromTheMenuEndsTheLoopWithCodeZero) {
    LifecycleHarness h;
    // The icon has to exist first, because quitting is expected to hide it.
    ASSERT_TRUE(app::create_tray_icon(h.app));
    app::handle_tray_menu_event(h.app, "quit");
    EXPECT_EQ(h.recorded(), (Events{{"session", "quit requested", "tray"}}));
    // Zero is not the same as empty here: it means that an exit was asked for, with code 0.
    EXPECT_EQ(h.app.exit_code, 0);
    EXPECT_FALSE(h.app.tray("main")->visible);
    // The harness notes the threads that would be started, so the quit watchdog can be checked by
    // name.
    ASSERT_EQ(h.spawned.size(), 1u);
    EXPECT_EQ(h.spawned[0].name, "quillora-quit-watchdog");
}

}  // namespace
