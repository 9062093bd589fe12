#include <gtest/gtest.h>

#include "app/actions.hpp"
#include "app/tray.hpp"
#include "lifecycle_harness.hpp"

namespace {

using Events = std::vector<std::vector<std::string>>;
using platform::KeyState;
using Shortcut = void (*)(shell::App&, KeyState);

struct ShortcutCase {
    const char* name;
    Shortcut handler;
    std::vector<std::string> event;  // empty: none recorded
};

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
    {"screenshot",
     app::on_screenshot_shortcut,
     {"action", "screenshot requested", "global-shortcut"}},
    {"pin from clipboard", app::pin_from_clipboard, {}},
};

TEST(ShortcutActions, EachPressRecordsItsEventAndReleasesRecordNothing) {
    for (const auto& c : kShortcuts) {
        LifecycleHarness h;
        c.handler(h.app, KeyState::Released);
        EXPECT_TRUE(h.events().empty()) << c.name;
        c.handler(h.app, KeyState::Pressed);
        Events expected;
        if (!c.event.empty()) expected.push_back(c.event);
        EXPECT_EQ(h.events(), expected) << c.name;
    }
}

TEST(ShortcutActions, EventsAreRecordedDuringACaptureAndInEveryMode) {
    for (auto mode : {config::OverlayMode::Hidden, config::OverlayMode::Preserved}) {
        LifecycleHarness h;
        h.set_mode(mode);
        h.capture->active = true;
        app::on_toggle_drawing_shortcut(h.app, KeyState::Pressed);
        app::on_clear_drawing_shortcut(h.app, KeyState::Pressed);
        EXPECT_EQ(h.events().size(), 2u);
        EXPECT_TRUE(h.app.events.empty());  // nothing reached the pages
    }
}

TEST(TrayActions, OnlyALeftButtonReleaseTogglesDrawing) {
    using shell::MouseButton;
    using shell::TrayEventKind;
    const shell::TrayIconEvent ignored[] = {
        {"main", TrayEventKind::Click, MouseButton::Left, false},
        {"main", TrayEventKind::Click, MouseButton::Right, true},
        {"main", TrayEventKind::Click, MouseButton::Middle, true},
        {"main", TrayEventKind::DoubleClick, MouseButton::Left, true},
        {"main", TrayEventKind::Enter, MouseButton::Left, true},
        {"main", TrayEventKind::Move, MouseButton::Left, true},
        {"main", TrayEventKind::Leave, MouseButton::Left, true},
    };
    LifecycleHarness h;
    for (const auto& event : ignored) app::on_tray_icon_event(h.app, event);
    EXPECT_TRUE(h.events().empty());
    app::on_tray_icon_event(h.app, {"main", TrayEventKind::Click, MouseButton::Left, true});
    EXPECT_EQ(h.events(), (Events{{"session", "toggle drawing requested", "tray"}}));
}

TEST(TrayActions, MenuItemsRecordOnlyWhereTheyShould) {
    struct Case {
        const char* id;
        Events events;
    };
    const Case cases[] = {
        {"toggle_drawing", {{"session", "toggle drawing requested", "tray-menu"}}},
        {"screenshot", {}},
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
        EXPECT_EQ(h.events(), c.events) << c.id;
        EXPECT_FALSE(h.app.exit_code) << c.id;
    }
}

TEST(TrayActions, QuitFromTheMenuEndsTheLoopWithCodeZero) {
    LifecycleHarness h;
    ASSERT_TRUE(app::create_tray_icon(h.app));
    app::handle_tray_menu_event(h.app, "quit");
    EXPECT_EQ(h.events(), (Events{{"session", "quit requested", "tray"}}));
    EXPECT_EQ(h.app.exit_code, 0);
    EXPECT_FALSE(h.app.tray("main")->visible);
    ASSERT_EQ(h.spawned.size(), 1u);
    EXPECT_EQ(h.spawned[0].name, "quillora-quit-watchdog");
}

}  // namespace
