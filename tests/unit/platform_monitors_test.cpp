/*
 * Checks how a point is matched to a monitor, and which monitor counts as primary, on a fixed
 * layout of two screens. Each parameter row pairs a point and a fallback with the expected name.
 * The last test covers the choice of the primary monitor and empty lists.
 */
#include <gtest/gtest.h>

#include "platform/monitors.hpp"

namespace {

using platform::MonitorFallback;

// RIGHT starts 200 pixels lower, so points above it, such as {2000, 100}, lie on no monitor. It is
// primary though second, which tells "primary" from "first".
const std::vector<platform::Monitor> kTwo = {
    {"LEFT", {0, 0, 1920, 1080}, 1.0, false},
    {"RIGHT", {1920, 200, 1280, 720}, 1.0, true},
};

struct PointCase {
    const char* name;
    platform::Point point;
    MonitorFallback fallback;
    const char* expected;  // nullptr: none
};

class MonitorFromPoint : public testing::TestWithParam<PointCase> {};

TEST_P(MonitorFromPoint, FindsTheMonitorOrItsFallback) {
    const auto& row = GetParam();
    auto found = platform::monitor_from_point(kTwo, row.point, row.fallback);
    if (row.expected == nullptr) {
        EXPECT_FALSE(found);
    } else {
        ASSERT_TRUE(found);
        EXPECT_EQ(found->name, row.expected);
    }
}

// Right edges are exclusive: x 1919 is LEFT, 1920 is RIGHT. {2000, 150} is 50 pixels above RIGHT
// but about 80 from LEFT, so Nearest gives RIGHT.
INSTANTIATE_TEST_SUITE_P(
    Platform, MonitorFromPoint,
    testing::Values(PointCase{"Inside", {10, 10}, MonitorFallback::Exact, "LEFT"},
                    PointCase{"LastColumnIsLeft", {1919, 500}, MonitorFallback::Exact, "LEFT"},
                    PointCase{
                        "RightEdgeBelongsToTheNext", {1920, 500}, MonitorFallback::Exact, "RIGHT"},
                    PointCase{"GapHasNoExactMonitor", {2000, 100}, MonitorFallback::Exact, nullptr},
                    PointCase{"GapNearest", {2000, 150}, MonitorFallback::Nearest, "RIGHT"},
                    PointCase{"FarLeftNearest", {-500, 500}, MonitorFallback::Nearest, "LEFT"},
                    PointCase{"GapPrimary", {100, 2000}, MonitorFallback::Primary, "RIGHT"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Monitors, PrimaryIsTheMarkedOneElseTheFirst) {
    EXPECT_EQ(platform::primary_monitor(kTwo)->name, "RIGHT");
    auto unmarked = kTwo;
    unmarked[1].primary = false;
    EXPECT_EQ(platform::primary_monitor(unmarked)->name, "LEFT");
    EXPECT_FALSE(platform::primary_monitor({}));
    // With no monitors even Nearest has nothing to return.
    EXPECT_FALSE(platform::monitor_from_point({}, {0, 0}, MonitorFallback::Nearest));
}

}  // namespace
