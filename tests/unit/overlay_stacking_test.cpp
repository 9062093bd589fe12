/*
 * Checks how the overlay, its toolbar and the pins keep their places in the window stack, against
 * a fake desktop whose state the tests set and read directly. Each test builds its own Desk,
 * arranges windows, calls one or more overlay functions on desk.app and then looks at what the
 * fakes recorded: the raised ids, the new stack order, the shell options and the queued tasks.
 * Delayed work does not run by itself, so the restore test takes the queued task out and runs it
 * by hand.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "overlay/stacking.hpp"
#include "overlay_fixture.hpp"

using config::OverlayMode;
using overlay_test::Desk;
using overlay_test::kOverlayId;

namespace {

// Lies outside the ids from 0x1000 upward that the filler windows get, so the panel cannot collide
// with one of them.
constexpr platform::WindowId kPanel = 0x900;

// One arrangement of the stack and whether the overlay must be raised in it.
struct TaskbarCase {
    const char* name;
    OverlayMode mode;
    bool overlay_visible;
    int panel_at;  // index in the stack; -1: no panel
    int above;     // other windows above the overlay
    bool stack_fails;
    bool lifted;
};

class TaskbarTest : public testing::TestWithParam<TaskbarCase> {};

// The stack is listed bottom first, so with no fillers index 2 puts the panel over the overlay and
// index 0 puts it at the very bottom.
TEST_P(TaskbarTest, LiftsTheOverlayOnlyWhileDrawingAndBelowAPanel) {
    const auto& row = GetParam();
    Desk desk;
    desk.set_mode(row.mode);
    desk.overlay->visible = row.overlay_visible;
    auto& windows = *desk.desktop.windows;
    windows.stack = {0x1, kOverlayId};
    // The fillers go in before the panel, so panel_at is an index into the complete stack.
    for (int i = 0; i < row.above; ++i) windows.stack.push_back(0x1000 + i);
    if (row.panel_at >= 0) {
        windows.stack.insert(windows.stack.begin() + row.panel_at, kPanel);
        // The dock fact is what makes this id a panel; without it the row would behave like one
        // with no panel at all.
        windows.facts[kPanel].dock = true;
    }
    windows.fail_stacking = row.stack_fails;
    overlay::keep_overlay_above_taskbar(desk.app);
    // Both checks are needed. The first demands exactly one raise, of the overlay alone; when no
    // lift is expected it would also pass if a wrong window were raised, which the second rules
    // out.
    EXPECT_EQ(windows.raised == std::vector<platform::WindowId>{kOverlayId}, row.lifted);
    EXPECT_EQ(windows.raised.empty(), !row.lifted);
}

// Where the panel's place cannot be established, the overlay is lifted: no panel in the stack, an
// unreadable stack, or too many windows in between. The limit is 256: with the panel at the
// bottom, 256 windows above the overlay still count as settled and 257 do not.
INSTANTIATE_TEST_SUITE_P(
    Stacking, TaskbarTest,
    testing::Values(
        TaskbarCase{"PanelAbove", OverlayMode::Drawing, true, 2, 0, false, true},
        TaskbarCase{"PanelBelow", OverlayMode::Drawing, true, 0, 3, false, false},
        TaskbarCase{"NoPanel", OverlayMode::Drawing, true, -1, 0, false, true},
        TaskbarCase{"TooManyAbove", OverlayMode::Drawing, true, 0, 257, false, true},
        TaskbarCase{"JustEnoughAbove", OverlayMode::Drawing, true, 0, 256, false, false},
        TaskbarCase{"UnreadableStack", OverlayMode::Drawing, true, 0, 0, true, true},
        TaskbarCase{"Penetration", OverlayMode::Penetration, true, 2, 0, false, false},
        TaskbarCase{"Preserved", OverlayMode::Preserved, true, 2, 0, false, false},
        TaskbarCase{"Hidden", OverlayMode::Hidden, true, 2, 0, false, false},
        TaskbarCase{"OverlayNotShown", OverlayMode::Drawing, false, 2, 0, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Stacking, ToolbarEndsDirectlyAboveTheOverlayOnlyWhenShown) {
    Desk desk;
    auto* toolbar = desk.add_window("toolbar", 0x200);
    auto& windows = *desk.desktop.windows;
    // The toolbar already sits over the overlay here, but 0x42 covers both, so the pair has to
    // move as a whole.
    windows.stack = {kOverlayId, 0x200, 0x42};

    overlay::restack_toolbar_above_overlay(desk.app);
    EXPECT_TRUE(windows.raised.empty());
    EXPECT_TRUE(desk.overlay->calls.empty());

    toolbar->visible = true;
    overlay::restack_toolbar_above_overlay(desk.app);
    // Raising the overlay first and the toolbar second gives this order; the reverse would leave
    // the toolbar covered.
    EXPECT_EQ(windows.stack, (std::vector<platform::WindowId>{0x42, kOverlayId, 0x200}));
    EXPECT_TRUE(toolbar->options.always_on_top);
    EXPECT_TRUE(desk.overlay->options.always_on_top);
}

// Of four labels one is raised: pin-2 is hidden, pin-warm is visible but fills the warm slot, and
// pin-gone has a record without a window.
TEST(Stacking, AllVisiblePinsRiseButNotThePrecreatedOne) {
    Desk desk;
    desk.add_window("pin-1", 0x301, true);
    desk.add_window("pin-2", 0x302, false);
    desk.add_window("pin-warm", 0x303, true);
    desk.pins->register_pin("pin-gone", {});
    desk.pins->fill_warm_slot("pin-warm");
    overlay::raise_all_pins(desk.app);
    EXPECT_EQ(desk.desktop.windows->raised, std::vector<platform::WindowId>{0x301});
    EXPECT_TRUE(desk.app.window("pin-1")->options.always_on_top);
}

TEST(Stacking, ShowWithoutActivateShowsEvenWithoutANativeWindow) {
    Desk desk;
    // Id 0 stands for a window with no native handle, so there is nothing to mark as not taking
    // the focus, yet the show goes ahead.
    auto* pin = desk.add_window("pin-1", 0);
    EXPECT_EQ(overlay::show_without_activate(desk.app, *pin), std::nullopt);
    EXPECT_TRUE(pin->visible);
    EXPECT_TRUE(desk.desktop.windows->no_focus_on_map.empty());

    auto* other = desk.add_window("pin-2", 0x302);
    other->fail = true;
    EXPECT_EQ(overlay::show_without_activate(desk.app, *other), "refused");
    // The mark is recorded even though the show itself was refused.
    EXPECT_EQ(desk.desktop.windows->no_focus_on_map, std::vector<platform::WindowId>{0x302});
}

TEST(Stacking, VisibilityComesFromTheDesktopThenTheShell) {
    Desk desk;
    auto* mapped = desk.add_window("pin-1", 0x301, true);
    EXPECT_TRUE(overlay::is_window_visible(desk.app, *mapped));
    // The window still has its native id, so losing the desktop's facts reads as not visible; the
    // shell's own flag is asked for id 0 below.
    desk.desktop.windows->facts.erase(0x301);
    EXPECT_FALSE(overlay::is_window_visible(desk.app, *mapped));
    auto* plain = desk.add_window("pin-2", 0);
    plain->visible = true;
    EXPECT_TRUE(overlay::is_window_visible(desk.app, *plain));
}

TEST(Stacking, RestoreWaitsForTheZoomThenPutsTheBoundsBackAndRestacksThrice) {
    Desk desk;
    desk.set_mode(OverlayMode::Drawing);
    *base::lock_or_recover(desk.records->saved_overlay_bounds) = {true, 1920, 0, 1920, 1079};

    desk.records->overlay_restore_blocked = true;
    overlay::restore_overlay_bounds(desk.app);
    // A blocked restore must keep the saved bounds valid, or the later attempt would have nothing
    // to put back.
    EXPECT_TRUE(base::lock_or_recover(desk.records->saved_overlay_bounds)->valid);
    EXPECT_TRUE(desk.overlay->positions.empty());

    desk.records->overlay_restore_blocked = false;
    overlay::overlay_restore_delay_thread(desk.app);
    ASSERT_EQ(desk.app.delayed.size(), 1u);
    EXPECT_EQ(desk.app.delayed[0].first.count(), 50);
    // Moved out before the queue is cleared, since clearing destroys the stored task. The empty
    // queue then collects just what the restore itself schedules.
    auto restore = std::move(desk.app.delayed[0].second);
    desk.app.delayed.clear();
    restore();
    EXPECT_FALSE(base::lock_or_recover(desk.records->saved_overlay_bounds)->valid);
    EXPECT_EQ(desk.overlay->position.x, 1920);
    EXPECT_EQ(desk.overlay->size.height, 1079);
    // The geometry's five announcements and the three restacks.
    std::vector<long> later;
    for (const auto& [delay, task] : desk.app.delayed) later.push_back(delay.count());
    // Sorted because the two groups of tasks are queued independently and their relative order
    // does not matter here.
    std::sort(later.begin(), later.end());
    EXPECT_EQ(later, (std::vector<long>{50, 60, 200, 200, 500, 700, 1700, 3700}));

    // Nothing saved: nothing to do.
    desk.overlay->positions.clear();
    overlay::restore_overlay_bounds(desk.app);
    EXPECT_TRUE(desk.overlay->positions.empty());
}

}  // namespace
