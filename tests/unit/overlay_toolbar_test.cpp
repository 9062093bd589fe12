/*
 * Checks the toolbar window's life on a fake desktop: its creation, the clamping of an always
 * shown toolbar, the placement of its popup and the focus query. Requests and window bounds are
 * mostly in logical units while monitors and popup results are in physical pixels, so the tables
 * carry a scale and the tests convert with it. Each test calls the overlay functions on its own
 * Desk and reads the fake toolbar, the emitted events and the shared state, such as the
 * penetration grace time and the diagnostics store.
 */
#include <gtest/gtest.h>

#include "log_capture.hpp"
#include "overlay/cover.hpp"
#include "overlay/toolbar_window.hpp"
#include "overlay_fixture.hpp"

using overlay_test::Desk;

namespace {

TEST(ToolbarWindow, CreatedHiddenUnfocusedNearTheTopRightOfThePointersMonitor) {
    Desk desk;
    // The pointer decides which monitor is used, so it is placed before the window is created.
    desk.desktop.pointer->at = {2500, 500};
    overlay::ensure_toolbar_window(desk.app);
    auto* toolbar = desk.app.window("toolbar");
    ASSERT_NE(toolbar, nullptr);
    EXPECT_EQ(toolbar->options.url, "index.html#toolbar");
    EXPECT_EQ(toolbar->options.title, "Quillora");
    EXPECT_EQ(toolbar->options.width, 320);
    EXPECT_EQ(toolbar->options.height, 234);
    EXPECT_FALSE(toolbar->options.visible);
    EXPECT_FALSE(toolbar->options.focus);
    EXPECT_FALSE(toolbar->options.decorations);
    EXPECT_FALSE(toolbar->options.resizable);
    EXPECT_TRUE(toolbar->options.transparent);
    EXPECT_TRUE(toolbar->options.skip_taskbar);
    EXPECT_TRUE(toolbar->options.always_on_top);
    // 3484 plus the width of 320 ends at 3804, which leaves 36 free before the right edge at 3840.
    EXPECT_EQ(toolbar->position.x, 3840 - 356);
    EXPECT_EQ(toolbar->position.y, 40);
    EXPECT_FALSE(toolbar->ignore_cursor);
}

TEST(ToolbarWindow, ACreationFailureIsWarnedOnEveryAttemptAndChangesNothing) {
    TempDir dir;
    LogCapture log(dir.path());
    Desk desk;
    // Makes the fake refuse every new window, so each call finds no toolbar and tries to create it
    // again.
    desk.app.refuse_windows = true;
    overlay::show_toolbar_window(desk.app, true);
    overlay::position_toolbar_popup(desk.app, {true, 10.0, 10.0, {}, {}});
    EXPECT_EQ(desk.app.window("toolbar"), nullptr);
    std::string text = log.text();
    std::size_t count = 0;
    // Counts the occurrences in the log. Stepping one past each hit keeps the search from finding
    // the same one again, and npos ends the loop.
    for (std::size_t at = 0; (at = text.find("Failed to create toolbar window: no windows here",
                                             at)) != std::string::npos;
         ++at)
        ++count;
    EXPECT_EQ(count, 3u);  // the show, the popup's own attempt and its final show
}

// A toolbar position before the show and the one expected after it.
struct ClampCase {
    const char* name;
    // The always-show setting; when it is off, the toolbar stays where it is even if it hangs over
    // the edge.
    bool always;
    platform::Rect monitor;  // physical
    double scale;
    shell::Position at;  // toolbar, logical
    shell::Size size;    // toolbar, logical
    shell::Position expected;
    // Whether the position changes, and with it whether one positioned event is expected or none.
    bool moved;
};

class ClampTest : public testing::TestWithParam<ClampCase> {};

TEST_P(ClampTest, AnAlwaysShownToolbarStaysInsideTheOverlaysMonitor) {
    const auto& row = GetParam();
    Desk desk;
    desk.set_general(false, row.always);
    desk.desktop.monitors->monitors = {{"ONLY", row.monitor, row.scale, true}};
    desk.overlay->scale = row.scale;
    // The overlay covers the whole monitor, but its bounds are logical, so the physical ones are
    // divided by the scale: 3840 pixels at scale 2 become 1920.
    desk.overlay->position = {row.monitor.left / row.scale, row.monitor.top / row.scale};
    desk.overlay->size = {row.monitor.width / row.scale, row.monitor.height / row.scale};
    auto* toolbar = desk.add_window("toolbar", 0x200);
    toolbar->scale = row.scale;
    toolbar->position = row.at;
    toolbar->size = row.size;

    overlay::show_toolbar_window(desk.app, true);
    EXPECT_TRUE(toolbar->visible);
    EXPECT_EQ(toolbar->position.x, row.expected.x);
    EXPECT_EQ(toolbar->position.y, row.expected.y);
    // The event must be absent when nothing moved, so listeners are not told of a placement that
    // did not happen.
    EXPECT_EQ(desk.events({"toolbar-window-positioned"}).size(), row.moved ? 1u : 0u);
}

// A margin of 8 is kept on each side. For PastTheRightEdge the largest x is 1920 - 320 - 8 = 1592
// and the largest y is 1080 - 234 - 8 = 838. A size of 20 by 20 is replaced by 320 by 234 before
// this sum. On a 300 wide monitor the largest x would be negative, so the lower bound of 8 wins.
// ScaleTwo gives 1592 again because the limits are worked out in logical units.
INSTANTIATE_TEST_SUITE_P(
    Toolbar, ClampTest,
    testing::Values(
        ClampCase{
            "Inside", true, {0, 0, 1920, 1080}, 1.0, {100, 100}, {320, 234}, {100, 100}, false},
        ClampCase{"PastTheRightEdge",
                  true,
                  {0, 0, 1920, 1080},
                  1.0,
                  {1800, 900},
                  {320, 234},
                  {1592, 838},
                  true},
        ClampCase{
            "AboveTheTop", true, {0, 0, 1920, 1080}, 1.0, {100, -50}, {320, 234}, {100, 8}, true},
        ClampCase{"UntrustedSizeUsesTheDefault",
                  true,
                  {0, 0, 1920, 1080},
                  1.0,
                  {1900, 0},
                  {20, 20},
                  {1592, 8},
                  true},
        ClampCase{
            "MonitorTooSmall", true, {0, 0, 300, 200}, 1.0, {50, 50}, {320, 234}, {8, 8}, true},
        ClampCase{
            "ScaleTwo", true, {0, 0, 3840, 2160}, 2.0, {1800, 0}, {320, 234}, {1592, 8}, true},
        ClampCase{"SpaceNeverMoves",
                  false,
                  {0, 0, 1920, 1080},
                  1.0,
                  {1800, 900},
                  {320, 234},
                  {1800, 900},
                  false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ToolbarWindow, HidingTouchesNoStacking) {
    Desk desk;
    auto* toolbar = desk.add_window("toolbar", 0x200);
    toolbar->visible = true;
    overlay::show_toolbar_window(desk.app, false);
    EXPECT_FALSE(toolbar->visible);
    EXPECT_TRUE(desk.desktop.windows->raised.empty());
}

// A popup request in logical units and the physical bounds it must lead to.
struct PopupCase {
    const char* name;
    overlay::ToolbarPopupRequest request;
    double scale;
    // Zero means the toolbar has no native window, which changes the smallest height allowed.
    platform::WindowId toolbar_id;
    shell::Position position;  // physical
    shell::Size size;          // physical
};

class PopupTest : public testing::TestWithParam<PopupCase> {};

TEST_P(PopupTest, PlacesThePopupInsideTheMonitorOnePixelShorterThanItsPanel) {
    const auto& row = GetParam();
    Desk desk;
    desk.overlay->scale = row.scale;
    desk.overlay->position = {0, 0};
    desk.overlay->size = {1920 / row.scale, 1080 / row.scale};
    // The monitor's own scale stays at 1.0 in each row, so a scaled result cannot have come from
    // it.
    desk.desktop.monitors->monitors = {{"ONLY", {0, 0, 1920, 1080}, 1.0, true}};
    auto* toolbar = desk.add_window("toolbar", row.toolbar_id);
    toolbar->size = {320, 40};  // a measured height under 64 is not trusted

    overlay::position_toolbar_popup(desk.app, row.request);
    ASSERT_FALSE(toolbar->positions.empty());
    // The first recorded call is the popup's placement, so a later adjustment would not disturb
    // these checks.
    EXPECT_EQ(toolbar->positions.front().x * 1, row.position.x / 1.0);
    EXPECT_EQ(toolbar->positions.front().y, row.position.y);
    ASSERT_FALSE(toolbar->sizes.empty());
    EXPECT_EQ(toolbar->sizes.front().width, row.size.width);
    EXPECT_EQ(toolbar->sizes.front().height, row.size.height);
    EXPECT_TRUE(toolbar->visible);
    EXPECT_EQ(desk.events({"toolbar-window-positioned"}).size(), 1u);
    auto grace = *base::lock_or_recover(desk.state->penetration_grace_until);
    // The fake clock stands still during the call, which allows an exact comparison: the grace
    // ends 800 ms after the request.
    EXPECT_EQ(grace, desk.desktop.clock->now() + std::chrono::milliseconds(800));
}

// Width 300 at x 1800 is pulled back to 1920 - 300 - 8 = 1612. A width of 10 and a height of 0 are
// replaced by 320 and 234, and one pixel less gives 233. At scale 1.5, 234 becomes 351 and then
// 350. With a native window the height is at least 95, so 64 - 1 = 63 is lifted to 95; without one
// it stays 63. At scale 0.001 the height of 64 comes to 0 pixels, where taking one off an unsigned
// value would wrap; the result is 95 or 1 instead.
INSTANTIATE_TEST_SUITE_P(
    Toolbar, PopupTest,
    testing::Values(
        PopupCase{"Inside", {true, 100.0, 200.0, 300.0, 200.0}, 1.0, 0x200, {100, 200}, {300, 199}},
        PopupCase{"NearTheRightEdge",
                  {true, 1800.0, 10.0, 300.0, 200.0},
                  1.0,
                  0x200,
                  {1612, 10},
                  {300, 199}},
        PopupCase{
            "SmallSizesFallBack", {true, 0.0, 0.0, 10.0, 0.0}, 1.0, 0x200, {8, 8}, {320, 233}},
        PopupCase{"ScaleOneAndAHalf",
                  {true, 100.0, 100.0, 320.0, 234.0},
                  1.5,
                  0x200,
                  {150, 150},
                  {480, 350}},
        PopupCase{
            "NeverUnder95", {true, 100.0, 100.0, 320.0, 64.0}, 1.0, 0x200, {100, 100}, {320, 95}},
        PopupCase{"WithoutANativeWindowOnlyOnePixelShort",
                  {true, 100.0, 100.0, 320.0, 64.0},
                  1.0,
                  0,
                  {100, 100},
                  {320, 63}},
        PopupCase{"ZeroHeightNeverWrapsWithANativeWindow",
                  {true, 0.0, 0.0, 320.0, 64.0},
                  0.001,
                  0x200,
                  {0, 0},
                  {1, 95}},
        PopupCase{"ZeroHeightNeverWrapsWithout",
                  {true, 0.0, 0.0, 320.0, 64.0},
                  0.001,
                  0,
                  {0, 0},
                  {1, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ToolbarWindow, PopupWithoutAPointOnlyShowsAndHoldsTheGrace) {
    Desk desk;
    // With no coordinates there is nothing to place: the toolbar is created and shown where it is,
    // no positioned event goes out, and the grace time is still set.
    overlay::position_toolbar_popup(desk.app, {true, {}, {}, {}, {}});
    auto* toolbar = desk.app.window("toolbar");
    ASSERT_NE(toolbar, nullptr);
    EXPECT_TRUE(toolbar->visible);
    EXPECT_TRUE(desk.events({"toolbar-window-positioned"}).empty());
    EXPECT_TRUE(base::lock_or_recover(desk.state->penetration_grace_until)->has_value());

    // The first field asks for visible or hidden; false hides the existing toolbar rather than
    // closing it.
    overlay::position_toolbar_popup(desk.app, {false, {}, {}, {}, {}});
    EXPECT_FALSE(toolbar->visible);
}

TEST(ToolbarWindow, PopupPlacementIsRecordedWithTheRequestAndTheClamp) {
    Desk desk;
    desk.overlay->position = {0, 0};
    desk.overlay->size = {1920, 1080};
    overlay::position_toolbar_popup(desk.app, {true, 1900.0, 5.0, 300.0, 200.0});
    // The lock is held to the end of the test because event refers to an element inside the store.
    auto store = base::lock_or_recover(desk.state->diagnostics);
    ASSERT_FALSE(store->general_events.empty());
    const auto& event = store->general_events.back();
    EXPECT_EQ(event.category, "ui");
    EXPECT_EQ(event.message, "toolbar popup positioned");
    // Both points are kept so that a shifted popup can be explained later: x goes from 1900 to
    // 1920 - 300 - 8 = 1612 and y from 5 up to the margin of 8. The values are logical, before
    // scaling.
    nlohmann::json expected = {
        {"requested", {{"x", 1900.0}, {"y", 5.0}}},
        {"clamped", {{"x", 1612.0}, {"y", 8.0}}},
        {"panelWidth", 300.0},
        {"panelHeight", 200.0},
        {"monitorBounds", {{"left", 0.0}, {"top", 0.0}, {"width", 1920.0}, {"height", 1080.0}}},
        {"overlayScale", 1.0}};
    EXPECT_EQ(event.detail, expected);
}

TEST(ToolbarWindow, FocusedOnlyWhenItExistsAndHasTheFocus) {
    Desk desk;
    // Before the toolbar exists the answer is simply false, and asking is not an error.
    EXPECT_FALSE(overlay::is_toolbar_focused(desk.app));
    auto* toolbar = desk.add_window("toolbar", 0x200);
    EXPECT_FALSE(overlay::is_toolbar_focused(desk.app));
    toolbar->focused = true;
    EXPECT_TRUE(overlay::is_toolbar_focused(desk.app));
}

}  // namespace
