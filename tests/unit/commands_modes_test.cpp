#include <gtest/gtest.h>

#include "command_harness.hpp"
#include "commands/mode_commands.hpp"
#include "overlay/window_utilities.hpp"

using namespace std::chrono_literals;

TEST(ModeCommands, SuppressPenetrationSetsTheGraceDeadline) {
    struct Case {
        const char* body;
        std::chrono::milliseconds after;
    };
    const Case cases[] = {{"{}", 800ms},
                          {R"({"durationMs":null})", 800ms},
                          {R"({"durationMs":1200})", 1200ms},
                          {R"({"durationMs":0})", 0ms}};
    for (const auto& c : cases) {
        CommandHarness harness;
        auto now = harness.desktop.clock->now();
        // An earlier, later deadline is replaced too.
        *base::lock_or_recover(harness.state->penetration_grace_until) = now + 1h;
        EXPECT_EQ(harness.call("suppress_penetration", c.body).value, Answer(nullptr));
        EXPECT_EQ(*base::lock_or_recover(harness.state->penetration_grace_until), now + c.after)
            << c.body;
    }
    CommandHarness harness;
    EXPECT_EQ(harness.call("suppress_penetration", R"({"durationMs":18446744073709551615})").value,
              Answer(nullptr));
    EXPECT_EQ(*base::lock_or_recover(harness.state->penetration_grace_until),
              std::chrono::steady_clock::time_point::max());
}

TEST(ModeCommands, OverlayCommandsActOnlyInDrawingMode) {
    for (auto mode : {config::OverlayMode::Hidden, config::OverlayMode::Penetration,
                      config::OverlayMode::Preserved}) {
        CommandHarness harness;
        *base::lock_or_recover(harness.state->overlay_mode) = mode;
        EXPECT_EQ(harness.call("focus_overlay").value, Answer(nullptr));
        EXPECT_EQ(harness.call("set_overlay_ignore_cursor_events", R"({"ignore":true})").value,
                  Answer(nullptr));
        EXPECT_TRUE(harness.app.window("overlay")->calls.empty()) << config::mode_name(mode);
    }
    CommandHarness harness;
    *base::lock_or_recover(harness.state->overlay_mode) = config::OverlayMode::Drawing;
    EXPECT_EQ(harness.call("focus_overlay").value, Answer(nullptr));
    EXPECT_TRUE(harness.app.window("overlay")->focused);
    EXPECT_EQ(harness.call("set_overlay_ignore_cursor_events", R"({"ignore":true})").value,
              Answer(nullptr));
    EXPECT_TRUE(harness.app.window("overlay")->ignore_cursor);
    // A refused window operation still answers null.
    harness.app.window("overlay")->fail = true;
    EXPECT_EQ(harness.call("set_overlay_ignore_cursor_events", R"({"ignore":false})").value,
              Answer(nullptr));
}

TEST(ModeCommands, ClickThroughCommandsMoveBetweenDrawingAndPenetration) {
    CommandHarness harness;
    auto mode = [&] { return *base::lock_or_recover(harness.state->overlay_mode); };
    *base::lock_or_recover(harness.state->overlay_mode) = config::OverlayMode::Drawing;
    EXPECT_EQ(harness.call("toggle_penetration_mode").value, Answer(nullptr));
    EXPECT_EQ(mode(), config::OverlayMode::Penetration);
    EXPECT_EQ(harness.call("toggle_penetration_mode").value, Answer(nullptr));
    EXPECT_EQ(mode(), config::OverlayMode::Drawing);
    EXPECT_EQ(harness.call("enter_penetration_mode").value, Answer(nullptr));
    EXPECT_EQ(mode(), config::OverlayMode::Penetration);
    EXPECT_EQ(harness.call("exit_penetration_mode").value, Answer(nullptr));
    EXPECT_EQ(mode(), config::OverlayMode::Drawing);
    // The whiteboard keeps the overlay taking input.
    EXPECT_EQ(harness.call("set_whiteboard_mode", R"({"active":true})").value, Answer(nullptr));
    EXPECT_EQ(harness.call("enter_penetration_mode").value, Answer(nullptr));
    EXPECT_EQ(mode(), config::OverlayMode::Drawing);
    EXPECT_EQ(harness.call("exit_drawing").value, Answer(nullptr));
    EXPECT_NE(mode(), config::OverlayMode::Drawing);
}

TEST(ModeCommands, SavingTheToolbarVisibilityShowsItOnlyWhileDrawing) {
    for (auto mode : {config::OverlayMode::Hidden, config::OverlayMode::Drawing}) {
        CommandHarness harness;
        *base::lock_or_recover(harness.state->overlay_mode) = mode;
        EXPECT_EQ(
            harness.call("save_general", R"({"general":{"toolbarVisibility":"always"}})").value,
            Answer(nullptr));
        auto* toolbar = harness.app.window("toolbar");
        bool shown = toolbar != nullptr && toolbar->visible;
        EXPECT_EQ(shown, mode == config::OverlayMode::Drawing) << config::mode_name(mode);
    }
}

TEST(ModeCommands, ReleasingZoomPinsLetsTheSavedBoundsComeBack) {
    CommandHarness harness;
    harness.records->overlay_restore_blocked = true;
    EXPECT_EQ(harness.call("zoom_release_pins").value, Answer(nullptr));
    EXPECT_FALSE(harness.records->overlay_restore_blocked.load());
    EXPECT_TRUE(harness.app.delayed.empty());  // nothing saved, nothing to restore
    base::lock_or_recover(harness.records->saved_overlay_bounds)->valid = true;
    EXPECT_EQ(harness.call("zoom_release_pins").value, Answer(nullptr));
    EXPECT_EQ(harness.call("zoom_release_pins").value, Answer(nullptr));
    ASSERT_EQ(harness.app.delayed.size(), 2u);
    EXPECT_EQ(harness.app.delayed[0].first, std::chrono::milliseconds(50));
}

TEST(ModeCommands, WhiteboardFlagAndToolbarPanelAnswer) {
    CommandHarness harness;
    EXPECT_EQ(harness.call("set_whiteboard_mode", R"({"active":true})").value, Answer(nullptr));
    EXPECT_TRUE(*base::lock_or_recover(harness.state->whiteboard_active));
    EXPECT_EQ(harness.call("set_whiteboard_mode", R"({"active":false})").value, Answer(nullptr));
    EXPECT_FALSE(*base::lock_or_recover(harness.state->whiteboard_active));
    EXPECT_EQ(harness.call("is_pointer_over_toolbar_panel").value, Answer(false));
}

TEST(WindowUtilities, TheSettingsWindowIsRevealedOnlyWhenItExists) {
    CommandHarness harness;
    EXPECT_EQ(harness.call("reveal_settings_window").value, Answer(nullptr));
    EXPECT_EQ(harness.app.get_window("settings"), nullptr);
    EXPECT_EQ(harness.brand_icons, 0);

    harness.app.create_window(window_options("settings", false));
    EXPECT_EQ(harness.call("reveal_settings_window").value, Answer(nullptr));
    auto* settings = harness.app.window("settings");
    EXPECT_EQ(settings->calls, (std::vector<std::string>{"show", "set_focus"}));
    EXPECT_EQ(harness.brand_icons, 1);
    EXPECT_TRUE(harness.app.events.empty());  // no tab, no "switch-tab"

    overlay::show_settings_window(harness.app, "about");
    ASSERT_EQ(harness.app.events.size(), 1u);
    EXPECT_EQ(harness.app.events[0].target, "settings");
    EXPECT_EQ(harness.app.events[0].event, "switch-tab");
    EXPECT_EQ(harness.app.events[0].payload, shell::Json("about"));
}

TEST(WindowUtilities, OverlayEventsAndFirstHandle) {
    CommandHarness harness;
    EXPECT_TRUE(overlay::emit_to_overlay(harness.app, "capture-ended"));
    ASSERT_EQ(harness.app.events.size(), 1u);
    EXPECT_EQ(harness.app.events[0].target, "overlay");
    EXPECT_EQ(harness.app.events[0].payload, shell::Json(nullptr));

    harness.app.create_window(window_options("toolbar"));
    harness.app.create_window(window_options("overlay"));
    std::string_view labels[] = {"settings", "toolbar", "overlay"};
    // Missing windows and windows without an id yet are passed over.
    EXPECT_FALSE(overlay::first_window_hwnd(harness.app, labels));
    harness.app.window("overlay")->id = 42;
    EXPECT_EQ(overlay::first_window_hwnd(harness.app, labels), 42u);
    harness.app.window("toolbar")->id = 7;
    EXPECT_EQ(overlay::first_window_hwnd(harness.app, labels), 7u);
}
