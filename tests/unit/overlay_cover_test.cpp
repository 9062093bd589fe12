#include <gtest/gtest.h>

#include "log_capture.hpp"
#include "overlay/cover.hpp"
#include "overlay/cursor_clip.hpp"
#include "overlay/geometry.hpp"
#include "overlay_fixture.hpp"

using overlay_test::Desk;
using overlay_test::kLeft;
using overlay_test::kRight;

namespace {

constexpr std::uint32_t kOwnPid = 4242;
constexpr platform::WindowId kGame = 0x500;

platform::WindowFacts borderless_over(const platform::Rect& rect) {
    platform::WindowFacts facts;
    facts.pid = 777;
    facts.viewable = true;
    facts.frame = rect;
    return facts;
}

struct FullscreenCase {
    const char* name;
    platform::WindowFacts facts;
    bool passes;
};

platform::WindowFacts with(platform::WindowFacts facts, void (*change)(platform::WindowFacts&)) {
    change(facts);
    return facts;
}

class FullscreenTest : public testing::TestWithParam<FullscreenCase> {};

TEST_P(FullscreenTest, OnlyAForeignUncaptionedWindowOverTheWholeMonitorCounts) {
    EXPECT_EQ(overlay::is_fullscreen_over(GetParam().facts, kOwnPid, kRight), GetParam().passes);
}

INSTANTIATE_TEST_SUITE_P(
    Cover, FullscreenTest,
    testing::Values(
        FullscreenCase{"BorderlessCovering", borderless_over(kRight), true},
        FullscreenCase{"LargerThanTheMonitor", borderless_over({1900, -20, 2000, 1200}), true},
        FullscreenCase{"MaximisedWithTitleBar",
                       with(borderless_over(kRight), [](auto& f) { f.has_title_bar = true; }),
                       false},
        FullscreenCase{"TitleBarButFullscreenState",
                       with(borderless_over(kRight),
                            [](auto& f) {
                                f.has_title_bar = true;
                                f.fullscreen = true;
                            }),
                       true},
        FullscreenCase{"OurOwnWindow",
                       with(borderless_over(kRight), [](auto& f) { f.pid = kOwnPid; }), false},
        FullscreenCase{"UnknownOwner", with(borderless_over(kRight), [](auto& f) { f.pid = 0; }),
                       false},
        FullscreenCase{"Minimised",
                       with(borderless_over(kRight), [](auto& f) { f.minimized = true; }), false},
        FullscreenCase{"TheDesktop",
                       with(borderless_over(kRight), [](auto& f) { f.desktop = true; }), false},
        FullscreenCase{"OnePixelShort", borderless_over({1920, 0, 1920, 1079}), false},
        FullscreenCase{"NoBounds", with(borderless_over(kRight), [](auto& f) { f.frame.reset(); }),
                       false}),
    [](const auto& info) { return std::string(info.param.name); });

struct CoverCase {
    const char* name;
    platform::Point pointer;
    bool pointer_fails;
    double scale;
    bool game_fullscreen;  // a foreign fullscreen window over the right monitor is active
    platform::WindowId overlay_id;
    // Expected, physical pixels.
    platform::Rect overlay;
    platform::Rect cover;
    bool covered;
};

class CoverTest : public testing::TestWithParam<CoverCase> {};

TEST_P(CoverTest, PlacesTheOverlayOverTheMonitorUnderThePointer) {
    const auto& row = GetParam();
    Desk desk;
    for (auto& monitor : desk.desktop.monitors->monitors) {
        monitor.scale = row.scale;
        monitor.bounds = {static_cast<std::int32_t>(monitor.bounds.left * row.scale), 0,
                          static_cast<std::int32_t>(monitor.bounds.width * row.scale),
                          static_cast<std::int32_t>(monitor.bounds.height * row.scale)};
    }
    desk.desktop.monitors->monitors[1].primary = true;
    desk.desktop.monitors->monitors[0].primary = false;
    desk.overlay->scale = row.scale;
    desk.overlay->id = row.overlay_id;
    desk.desktop.pointer->at = row.pointer;
    desk.desktop.pointer->fail = row.pointer_fails;
    platform::Rect right = desk.desktop.monitors->monitors[1].bounds;
    desk.desktop.windows->facts[kGame] = borderless_over(right);
    desk.desktop.windows->active = row.game_fullscreen ? kGame : overlay_test::kOverlayId;
    desk.records->overlay_restore_blocked = true;
    base::lock_or_recover(desk.records->saved_overlay_bounds)->valid = true;

    overlay::cover_cursor_monitor(desk.app);

    auto position = *desk.overlay->outer_position();
    auto size = *desk.overlay->inner_size();
    EXPECT_EQ(position.x, row.overlay.left);
    EXPECT_EQ(position.y, row.overlay.top);
    EXPECT_EQ(size.width, row.overlay.width);
    EXPECT_EQ(size.height, row.overlay.height);
    auto cover = *base::lock_or_recover(desk.records->cover_rect);
    EXPECT_TRUE(cover.valid);
    EXPECT_EQ(cover.rect, row.cover);
    EXPECT_EQ(desk.records->covered_fullscreen_window.load() != 0, row.covered);
    EXPECT_TRUE(desk.overlay->ignore_cursor);
    // A new cover always wins over a pending zoom restore.
    EXPECT_FALSE(desk.records->overlay_restore_blocked);
    EXPECT_FALSE(base::lock_or_recover(desk.records->saved_overlay_bounds)->valid);
}

INSTANTIATE_TEST_SUITE_P(Cover, CoverTest,
                         testing::Values(CoverCase{"LeftMonitorOnePixelShort",
                                                   {100, 100},
                                                   false,
                                                   1.0,
                                                   false,
                                                   0x100,
                                                   {0, 0, 1920, 1079},
                                                   kLeft,
                                                   false},
                                         CoverCase{"RightMonitor",
                                                   {3000, 900},
                                                   false,
                                                   1.0,
                                                   false,
                                                   0x100,
                                                   {1920, 0, 1920, 1079},
                                                   kRight,
                                                   false},
                                         CoverCase{"FullscreenGameGetsTheFullHeight",
                                                   {3000, 900},
                                                   false,
                                                   1.0,
                                                   true,
                                                   0x100,
                                                   {1920, 0, 1920, 1080},
                                                   kRight,
                                                   true},
                                         CoverCase{"FullscreenElsewhereIsNotCovered",
                                                   {100, 100},
                                                   false,
                                                   1.0,
                                                   true,
                                                   0x100,
                                                   {0, 0, 1920, 1079},
                                                   kLeft,
                                                   false},
                                         CoverCase{"ScaleTwo",
                                                   {5000, 100},
                                                   false,
                                                   2.0,
                                                   false,
                                                   0x100,
                                                   {3840, 0, 3840, 2159},
                                                   {3840, 0, 3840, 2160},
                                                   false},
                                         CoverCase{"UnreadablePointerFallsToThePrimary",
                                                   {0, 0},
                                                   true,
                                                   1.0,
                                                   false,
                                                   0x100,
                                                   {1920, 0, 1920, 1079},
                                                   kRight,
                                                   false},
                                         CoverCase{"NoNativeWindowNoFullscreenTest",
                                                   {3000, 900},
                                                   false,
                                                   1.0,
                                                   true,
                                                   0,
                                                   {1920, 0, 1920, 1079},
                                                   kRight,
                                                   false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Cover, NoMonitorsPlacesNothingButStillLetsClicksThrough) {
    Desk desk;
    desk.desktop.monitors->fail = true;
    overlay::cover_cursor_monitor(desk.app);
    EXPECT_TRUE(desk.overlay->sizes.empty());
    EXPECT_FALSE(base::lock_or_recover(desk.records->cover_rect)->valid);
    EXPECT_TRUE(desk.overlay->ignore_cursor);
}

TEST(Cover, PlacingForDrawingAlwaysResizesOnTheWay) {
    struct Case {
        bool fullscreen;
        std::vector<double> heights;
    };
    for (const auto& row : {Case{false, {1078, 1079}}, Case{true, {1079, 1080}}}) {
        Desk desk;
        desk.desktop.windows->active = row.fullscreen ? kGame : 0;
        desk.desktop.windows->facts[kGame] = borderless_over(kLeft);
        overlay::cover_cursor_monitor(desk.app);
        desk.overlay->sizes.clear();
        overlay::place_overlay_for_drawing(desk.app);
        std::vector<double> heights;
        for (const auto& size : desk.overlay->sizes) heights.push_back(size.height);
        EXPECT_EQ(heights, row.heights) << "fullscreen " << row.fullscreen;
        EXPECT_TRUE(desk.overlay->visible);
        EXPECT_FALSE(desk.overlay->focused);
        EXPECT_EQ(desk.desktop.windows->no_focus_on_map.back(), overlay_test::kOverlayId);
    }
}

TEST(Cover, FocusGoesBackToTheCoveredGameOnceAndOnlyFromOurWindows) {
    struct Case {
        const char* name;
        platform::WindowId active_at_leave;
        bool minimised;
        bool returned;
    };
    const Case cases[] = {
        {"FromTheOverlay", overlay_test::kOverlayId, false, true},
        {"UserPickedAnotherWindow", 0x777, false, false},
        {"GameMinimised", overlay_test::kOverlayId, true, false},
    };
    for (const auto& row : cases) {
        Desk desk;
        desk.desktop.windows->facts[kGame] = borderless_over(kLeft);
        desk.desktop.windows->active = kGame;
        overlay::cover_cursor_monitor(desk.app);
        ASSERT_EQ(desk.records->covered_fullscreen_window.load(), kGame) << row.name;
        desk.desktop.windows->active = row.active_at_leave;
        desk.desktop.windows->facts[kGame].minimized = row.minimised;

        overlay::return_focus_to_covered_app(desk.app);
        EXPECT_EQ(desk.desktop.windows->active == kGame, row.returned) << row.name;
        EXPECT_EQ(desk.desktop.clock->slept.size(), row.returned ? 1u : 0u) << row.name;
        // Consumed: a second leave does nothing.
        desk.desktop.windows->active = overlay_test::kOverlayId;
        overlay::return_focus_to_covered_app(desk.app);
        EXPECT_EQ(desk.desktop.windows->active, overlay_test::kOverlayId) << row.name;
    }
}

TEST(Cover, LogicalMonitorBoundsDivideByTheMonitorsScale) {
    for (double scale : {1.0, 2.0}) {
        Desk desk;
        desk.desktop.monitors->monitors[1] = {"RIGHT", {3840, 0, 3840, 2160}, scale, false};
        desk.desktop.monitors->monitors[0] = {"LEFT", {0, 0, 3840, 2160}, scale, true};
        desk.desktop.pointer->at = {4000, 10};
        desk.overlay->scale = scale;
        overlay::cover_cursor_monitor(desk.app);
        auto bounds = overlay::get_overlay_monitor_logical_bounds(desk.app);
        nlohmann::json expected = {{"left", 3840 / scale},
                                   {"top", 0.0},
                                   {"width", 3840 / scale},
                                   {"height", 2160 / scale}};
        EXPECT_EQ(bounds, expected) << "scale " << scale;
    }
    Desk without(false);
    EXPECT_TRUE(overlay::get_overlay_monitor_logical_bounds(without.app).is_null());
}

TEST(Cover, PointerPositionIsLogicalWithinItsMonitorByTheOverlaysScale) {
    Desk desk;
    desk.overlay->scale = 2.0;
    desk.desktop.pointer->at = {2001, 51};
    auto reply = overlay::get_overlay_pointer_position(desk.app);
    EXPECT_EQ(reply,
              (nlohmann::json{{"x", 40.5}, {"y", 25.5}, {"screenX", 2001}, {"screenY", 51}}));
    desk.desktop.pointer->fail = true;
    EXPECT_TRUE(overlay::get_overlay_pointer_position(desk.app).is_null());
}

TEST(CursorClip, AFreshCoverIsTheOverlaysPlaceBeforeTheToolkitHearsOfTheMove) {
    Desk desk;
    desk.desktop.pointer->at = {100, 100};
    overlay::cover_cursor_monitor(desk.app);
    // The toolkit still reports the overlay where it was, on the right monitor.
    desk.overlay->position = {1920, 0};
    overlay::confine_cursor_to_overlay_monitor(desk.app);
    EXPECT_EQ(*desk.desktop.confinement->confined, kLeft);
}

TEST(CursorClip, FencesTheMonitorOfTheOverlaysCentreElseThePointers) {
    Desk desk;
    desk.overlay->position = {1920 + 100, 0};
    desk.overlay->size = {1000, 1000};
    desk.desktop.pointer->at = {5, 5};
    overlay::confine_cursor_to_overlay_monitor(desk.app);
    EXPECT_EQ(*desk.desktop.confinement->confined, kRight);

    desk.overlay->fail_queries = true;
    overlay::confine_cursor_to_overlay_monitor(desk.app);
    EXPECT_EQ(*desk.desktop.confinement->confined, kLeft);

    overlay::release_cursor_clip(desk.app);
    overlay::reapply_cursor_clip(desk.app);
    EXPECT_FALSE(desk.desktop.confinement->confined);
}

TEST(Geometry, AnnouncesNowThenFiveTimesOverFourSeconds) {
    Desk desk;
    overlay::refresh_overlay_geometry(desk.app);
    EXPECT_EQ(desk.events({"overlay-geometry-changed"}).size(), 1u);
    std::vector<long> at;
    for (auto& [delay, task] : desk.app.delayed) {
        at.push_back(delay.count());
        task();
    }
    EXPECT_EQ(at, (std::vector<long>{50, 200, 700, 1700, 3700}));
    EXPECT_EQ(desk.events({"overlay-geometry-changed"}).size(), 6u);
}

}  // namespace
