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
        // An earlier, later deadline is replaced too.
        *base::lock_or_recover(harness.state->penetration_grace_until) = harness.now + 1h;
        EXPECT_EQ(harness.call("suppress_penetration", c.body).value, Answer(nullptr));
        EXPECT_EQ(*base::lock_or_recover(harness.state->penetration_grace_until),
                  harness.now + c.after)
            << c.body;
    }
}

TEST(ModeCommands, AHugeDurationHoldsAtTheClocksEnd) {
    CommandHarness harness;
    EXPECT_EQ(harness.call("suppress_penetration", R"({"durationMs":18446744073709551615})").value,
              Answer(nullptr));
    EXPECT_EQ(*base::lock_or_recover(harness.state->penetration_grace_until),
              std::chrono::steady_clock::time_point::max());
    auto now = std::chrono::steady_clock::time_point::max() - 5ms;
    EXPECT_EQ(commands::saturating_deadline(now, 4), now + 4ms);
    EXPECT_EQ(commands::saturating_deadline(now, 5), std::chrono::steady_clock::time_point::max());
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
