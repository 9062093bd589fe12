/*
 * Checks three pure functions with hand-made values, so no screen or window system is needed:
 * converting captured pixels to RGBA, deciding which windows offer bounds to snap to, and cutting
 * a desktop work area down to one monitor. The window cases all start from one acceptable window
 * and alter only what the case is about, so a changed outcome can be traced to that alteration.
 */
#include <gtest/gtest.h>

#include <functional>

#include "platform/pixels.hpp"
#include "platform/window_list.hpp"

using platform::ClientWindow;
using platform::PixelRect;

TEST(ScreenPixels, BecomeRgbaWithFullAlphaAndRowPaddingDropped) {
    // Two rows of two pixels, each row padded with 4 junk bytes.
    const std::uint8_t bgrx[] = {
        10, 20, 30, 0, 40, 50, 60, 9, 0xAA, 0xAA, 0xAA, 0xAA,
        70, 80, 90, 1, 1,  2,  3,  4, 0xAA, 0xAA, 0xAA, 0xAA,
    };
    std::uint8_t out[16] = {};
    // The stride is 12 bytes: two pixels of 4 bytes plus 4 of padding. The output is packed, 2 x 2
    // x 4 = 16 bytes. Source bytes 10, 20, 30, 0 become 30, 20, 10, 255; the fourth byte is
    // replaced whatever it holds.
    platform::screen_pixels_to_rgba(bgrx, 12, 2, 2, platform::PixelOrder::Bgrx, out);
    const std::uint8_t expected[] = {30, 20, 10, 255, 60, 50, 40, 255,
                                     90, 80, 70, 255, 3,  2,  1,  255};
    EXPECT_TRUE(std::equal(std::begin(out), std::end(out), std::begin(expected)));

    // The buffer still holds the first result, so this passes only if the colour bytes are written
    // anew.
    platform::screen_pixels_to_rgba(bgrx, 12, 2, 2, platform::PixelOrder::Rgbx, out);
    const std::uint8_t same_order[] = {10, 20, 30, 255, 40, 50, 60, 255,
                                       70, 80, 90, 255, 1,  2,  3,  255};
    EXPECT_TRUE(std::equal(std::begin(out), std::end(out), std::begin(same_order)));
}

namespace {

constexpr std::uint32_t kOwnPid = 4242;

ClientWindow base() {
    ClientWindow w;
    w.viewable = true;
    w.pid = 77;
    w.client = {100, 200, 640, 480};
    return w;
}

// Each call alters a fresh copy of base(), so no change carries over into another row.
ClientWindow with(const std::function<void(ClientWindow&)>& change) {
    auto w = base();
    change(w);
    return w;
}

}  // namespace

TEST(SnappingBounds, WhichWindowsCountAndHowFarTheyReach) {
    struct Case {
        const char* name;
        ClientWindow window;
        std::optional<PixelRect> expected;
    };
    const Case cases[] = {
        {"plain client", base(), PixelRect{100, 200, 640, 480}},
        {"decorations widen it", with([](ClientWindow& w) {
             // The frame is added outside the client: x 100 - 1 = 99, y 200 - 24 = 176, width 640
             // + 1 + 1 = 642, height 480 + 24 + 4 = 508.
             w.frame_left = 1, w.frame_right = 1, w.frame_top = 24, w.frame_bottom = 4;
         }),
         PixelRect{99, 176, 642, 508}},
        {"client-drawn shadows are cut off", with([](ClientWindow& w) {
             // Shadows lie inside the client area and are taken off: x 100 + 20 = 120, width 640 -
             // 40 = 600. In the next row 400 + 400 exceeds the width of 640, so the client
             // rectangle is expected unchanged.
             w.shadow_left = w.shadow_right = w.shadow_top = w.shadow_bottom = 20;
         }),
         PixelRect{120, 220, 600, 440}},
        {"shadows larger than the window are ignored",
         with([](ClientWindow& w) { w.shadow_left = w.shadow_right = 400; }),
         PixelRect{100, 200, 640, 480}},
        {"not mapped", with([](ClientWindow& w) { w.viewable = false; }), std::nullopt},
        {"minimised", with([](ClientWindow& w) { w.minimised = true; }), std::nullopt},
        {"desktop or dock", with([](ClientWindow& w) { w.desktop_or_dock = true; }), std::nullopt},
        {"tooltip", with([](ClientWindow& w) { w.tooltip_or_notification = true; }), std::nullopt},
        {"our own window", with([](ClientWindow& w) { w.pid = kOwnPid; }), std::nullopt},
        {"no pid is someone else's", with([](ClientWindow& w) { w.pid.reset(); }),
         PixelRect{100, 200, 640, 480}},
        {"1 x 500 is too thin", with([](ClientWindow& w) {
             w.client = {0, 0, 1, 500};
         }),
         std::nullopt},
        {"2 x 2 is enough", with([](ClientWindow& w) {
             w.client = {-5, -6, 2, 2};
         }),
         PixelRect{-5, -6, 2, 2}},
    };
    for (const auto& c : cases) {
        auto got = platform::snapping_bounds(c.window, kOwnPid);
        // Must be an ASSERT: the lines below dereference both optionals, and the early continue
        // tests only one of them.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.name;
        if (!got) continue;
        EXPECT_EQ(got->x, c.expected->x) << c.name;
        EXPECT_EQ(got->y, c.expected->y) << c.name;
        EXPECT_EQ(got->width, c.expected->width) << c.name;
        EXPECT_EQ(got->height, c.expected->height) << c.name;
    }
}

TEST(MonitorWorkArea, TheDesktopsWorkAreaInsideTheMonitor) {
    const PixelRect right_monitor{1920, 0, 1920, 1080};
    struct Case {
        std::optional<PixelRect> desktop;
        std::optional<PixelRect> expected;
    };
    // In the second row the overlap runs from x 1920 to 3840 and y 30 to 1080, hence a height of
    // 1050. In the third the area ends at x 1920, exactly where this monitor starts; touching
    // edges share no pixels, so nothing is left.
    const Case cases[] = {
        {std::nullopt, right_monitor},                                    // no record: all of it
        {PixelRect{0, 30, 3840, 1050}, PixelRect{1920, 30, 1920, 1050}},  // a top panel
        {PixelRect{0, 0, 1920, 1080}, std::nullopt},                      // only the other monitor
    };
    for (const auto& c : cases) {
        auto got = platform::monitor_work_area(right_monitor, c.desktop);
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (!got) continue;
        EXPECT_EQ(got->x, c.expected->x);
        EXPECT_EQ(got->y, c.expected->y);
        EXPECT_EQ(got->width, c.expected->width);
        EXPECT_EQ(got->height, c.expected->height);
    }
}
