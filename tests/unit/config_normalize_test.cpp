/*
 * Feeds legacy, out-of-range and malformed settings to the normalising functions and compares the
 * exact results. The table-driven tests build a fresh GeneralConfig for a row, set the fields
 * under test, call normalize_general_config, which changes its argument in place, and read the
 * same fields back. Line widths and toolbar positions are also tested through their own functions,
 * which return the result instead. The last test pins the values that startup_config hands out.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "config/normalize.hpp"

namespace {

using config::GeneralConfig;

// Both ends of the range are inclusive. A value outside it is replaced by 15, not clamped to the
// nearer end, so 90.5 gives 15 and not 90. Infinity and NaN get the same replacement.
TEST(ConfigNormalize, AngleSnapStepStaysInOneToNinety) {
    const std::pair<double, double> cases[] = {{0.5, 15},
                                               {1, 1},
                                               {90, 90},
                                               {90.5, 15},
                                               {22.5, 22.5},
                                               {-3, 15},
                                               {std::numeric_limits<double>::infinity(), 15},
                                               {std::nan(""), 15}};
    for (auto [in, out] : cases) {
        GeneralConfig g;
        g.angle_snap_step = in;
        config::normalize_general_config(g);
        EXPECT_EQ(g.angle_snap_step, out) << in;
    }
}

// With no mode set, a modifier requirement wins even when dragging is disabled, so false and true
// give Modifier. Without the requirement the enable flag chooses between Hover and Off.
TEST(ConfigNormalize, DragModeIsDerivedFromTheLegacyFlagsOnlyWhenUnset) {
    struct Case {
        std::optional<config::DragMode> mode;
        bool enable, requires_modifier;
        config::DragMode expected;
    };
    const Case cases[] = {
        {std::nullopt, false, true, config::DragMode::Modifier},
        {std::nullopt, true, true, config::DragMode::Modifier},
        {std::nullopt, true, false, config::DragMode::Hover},
        {std::nullopt, false, false, config::DragMode::Off},
        {config::DragMode::Hover, true, true, config::DragMode::Hover},
    };
    for (const auto& c : cases) {
        GeneralConfig g;
        g.drag_mode = c.mode;
        g.enable_dragging = c.enable;
        g.drag_requires_modifier = c.requires_modifier;
        config::normalize_general_config(g);
        EXPECT_EQ(g.drag_mode, c.expected);
        // The flags are cleared even when the mode was already set, as in the last row, so a
        // second pass finds nothing left to derive from.
        EXPECT_FALSE(g.enable_dragging);
        EXPECT_FALSE(g.drag_requires_modifier);
    }
}

// The steps reached here are 100, 125, 150 and 200. 112 is 12 away from 100 and 13 from 125, so it
// goes down; 175 is 25 from both neighbours and the tie gives 150.
TEST(ConfigNormalize, CursorScaleSnapsWithTiesToTheSmaller) {
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {
        {112, 100}, {113, 125}, {137, 125}, {138, 150},
        {175, 150}, {176, 200}, {0, 100},   {4294967295u, 200}};
    for (auto [in, out] : cases) {
        GeneralConfig g;
        g.cursor_scale = in;
        config::normalize_general_config(g);
        EXPECT_EQ(g.cursor_scale, out) << in;
    }
}

// From 100 up a width goes to the nearest step and a tie goes down: 171 is 22 from both 149 and
// 193 and gives 149. The values 1 to 8 have their own mapping, while 0 and the samples from 9 to
// 99 become 325, not the lowest step.
TEST(ConfigNormalize, LineWidthsSnapToTheLadder) {
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {
        {0, 325},   {9, 325},   {50, 325},   {99, 325},          {100, 115}, {132, 115}, {133, 149},
        {171, 149}, {222, 193}, {288, 251},  {289, 325},         {373, 325}, {484, 422}, {628, 547},
        {814, 709}, {815, 920}, {1000, 920}, {4294967295u, 920}, {1, 115},   {2, 193},   {3, 325},
        {4, 422},   {5, 547},   {6, 547},    {7, 709},           {8, 709}};
    for (auto [in, out] : cases) EXPECT_EQ(config::snap_line_width(in), out) << in;
    GeneralConfig g;
    g.line_widths = {1, 2, 3, 1000};
    config::normalize_general_config(g);
    EXPECT_EQ(g.line_widths, (config::LineWidthsConfig{115, 193, 325, 920}));
}

// Entries are trimmed, also of Unicode spaces, upper-cased and freed of duplicates; the missing
// colors then follow in default order. A list that equals the default order, or holds no known
// color, becomes empty.
TEST(ConfigNormalize, ColorOrderIsEmptyOrAFullReordering) {
    using List = std::vector<std::string>;
    const std::pair<List, List> cases[] = {
        {{"#ff3b30", "#34c759 "},
         {"#FF3B30", "#34C759", "#FF6B35", "#FFCC02", "#007AFF", "#5856D6", "#FFFFFF", "#000000"}},
        {{"#ff3b30", "#FF6B35", "#ffcc02", "#34C759", "#007aff", "#5856D6", "#ffffff", "#000000"},
         {}},
        {{"#FF6B35", "#FF3B30", "#FFCC02", "#34C759", "#007AFF", "#5856D6", "#FFFFFF", "#000000"},
         {"#FF6B35", "#FF3B30", "#FFCC02", "#34C759", "#007AFF", "#5856D6", "#FFFFFF", "#000000"}},
        {{"#123456", "red"}, {}},
        {{"#000000", "#000000", "\u3000#FFFFFF\u00A0"},
         {"#000000", "#FFFFFF", "#FF3B30", "#FF6B35", "#FFCC02", "#34C759", "#007AFF", "#5856D6"}},
    };
    for (const auto& [in, out] : cases) {
        GeneralConfig g;
        g.color_order = in;
        config::normalize_general_config(g);
        EXPECT_EQ(g.color_order, out);
        GeneralConfig again = g;
        config::normalize_general_config(again);
        EXPECT_EQ(again, g) << "normalising twice changes nothing";
    }
}

TEST(ConfigNormalize, ToolbarPositionKeepsOnlyKnownSpacesAndFiniteCoordinates) {
    // Space names are case-sensitive. An unknown one is dropped while the coordinates stay.
    auto kept = config::normalize_toolbar_position({4.5, -2, "Logical"});
    EXPECT_EQ(kept, (config::ToolbarPositionConfig{4.5, -2, std::nullopt}));
    EXPECT_EQ(config::normalize_toolbar_position({1, 2, "physical"}).coord_space, "physical");
    // One bad coordinate discards the whole position, so the usable 2 and the known space name go
    // with it.
    auto reset = config::normalize_toolbar_position({std::nan(""), 2, "logical"});
    EXPECT_EQ(reset, (config::ToolbarPositionConfig{0, 0, std::nullopt}));
}

TEST(ConfigModel, StartupConfigurationIsTheNormalisedDefault) {
    config::AppConfig c = config::startup_config();
    EXPECT_EQ(c.config_version, 2u);
    EXPECT_EQ(c.general.drag_mode, config::DragMode::Off);
    EXPECT_EQ(c.general.cursor_scale, 100u);
    EXPECT_EQ(c.general.line_widths, (config::LineWidthsConfig{325, 325, 325, 325}));
    EXPECT_EQ(c.general.angle_snap_step, 15.0);
    EXPECT_TRUE(c.general.whiteboard_preserve_drawings);
    EXPECT_TRUE(c.general.ink_taper && c.general.auto_start);
    EXPECT_EQ(c.general.theme, config::ThemePreference::Dark);
    EXPECT_FALSE(c.general.locale || c.ui.toolbar_position || c.ui.toolbar_window_position);
    EXPECT_TRUE(c.general.color_order.empty());
}

}  // namespace
