/*
 * Parses configuration text and checks either the resulting AppConfig or the exact wording and
 * position of the error. Accepted documents pass through read, which reports a parse failure and
 * hands a config to the row's check function; refused ones are parsed directly and compared by
 * message. The remaining tests cover the nesting limit, the key lookup functions and the entry
 * point that takes JSON already parsed. Together they show which mistakes are forgiven with a
 * fallback value and which reject the whole document.
 */
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "config/reader.hpp"

namespace {

using config::AppConfig;

// EXPECT_TRUE records a failure but doesn't stop the test, so a refused document must not be
// dereferenced. The caller gets a default AppConfig instead, and its checks still run.
AppConfig read(const std::string& text) {
    auto result = config::parse_app_config(text);
    EXPECT_TRUE(result) << text << " -> " << result.error().display();
    return result ? *result : AppConfig{};
}

// Wraps members of the general object in a document that has the two required shortcuts. The text
// before the members is 65 characters long, and the expected error columns in
// RefusesWithExactMessages count on it: "autoStart":"yes" adds 17, which gives column 82. Changing
// this prefix shifts those columns.
std::string general(const std::string& members) {
    return R"({"shortcuts":{"toggleDrawing":"A","clearDrawing":"B"},"general":{)" + members + "}}";
}

// One document that must parse. The check function sees the finished configuration, so a row
// describes values and never an error.
struct Accepted {
    const char* name;
    std::string text;
    std::function<void(const AppConfig&)> check;
};

// The reader already snaps some values: a cursorScale of 140 is 15 from 125 and 10 from 150, so it
// reads as 150. It doesn't derive a drag mode, which stays unset when the text is null or not an
// exact match. A string where cursorScale expects a number gives 100 instead of an error.
TEST(ConfigReader, AcceptsAndFillsDefaults) {
    const Accepted cases[] = {
        {"only the two required shortcuts",
         R"({"shortcuts":{"toggleDrawing":"A","clearDrawing":"B"}})",
         [](const AppConfig& c) {
             // A document without configVersion reads as version 0, whereas startup_config carries
             // 2, so the two can be told apart.
             EXPECT_EQ(c.config_version, 0u);
             EXPECT_EQ(c.shortcuts.toggle_penetration, "Ctrl+Shift+X");
             EXPECT_EQ(c.shortcuts.screenshot, "Alt+S");
             EXPECT_EQ(c.shortcuts.pin_from_clipboard, "Alt+D");
             EXPECT_EQ(c.shortcuts.zoom, "Alt+Shift+Z");
             // This holds because the general object is missing altogether and the defaults stand
             // in for it. Once the object is present without this member the value is false, as a
             // later row checks.
             EXPECT_TRUE(c.general.whiteboard_preserve_drawings);
             EXPECT_FALSE(c.ui.toolbar_position);
         }},
        {"empty document object", "  {}  \n",
         [](const AppConfig& c) {
             // The shortcuts are required only inside a shortcuts object. With no such object the
             // full default set is used, so an empty document is accepted.
             EXPECT_EQ(c.shortcuts, config::default_shortcuts());
             EXPECT_EQ(c.general, config::default_general_config());
         }},
        {"general present without whiteboardPreserveDrawings", general(""),
         [](const AppConfig& c) { EXPECT_FALSE(c.general.whiteboard_preserve_drawings); }},
        {"dragMode with capital letter", general(R"("dragMode":"Hover")"),
         [](const AppConfig& c) { EXPECT_FALSE(c.general.drag_mode); }},
        {"dragMode null", general(R"("dragMode":null)"),
         [](const AppConfig& c) { EXPECT_FALSE(c.general.drag_mode); }},
        {"dragMode hover", general(R"("dragMode":"hover")"),
         [](const AppConfig& c) { EXPECT_EQ(c.general.drag_mode, config::DragMode::Hover); }},
        {"enumerations fall back",
         general(
             R"("theme":2,"eraserMode":"stroke","selectionMode":"lasso","toolbarVisibility":7,"penCursorStyle":"dot")"),
         [](const AppConfig& c) {
             // A number where an enumeration name belongs falls back to a fixed value and doesn't
             // reject the document. The same happens to the toolbarVisibility of 7, which gives
             // Space.
             EXPECT_EQ(c.general.theme, config::ThemePreference::Dark);
             EXPECT_EQ(c.general.eraser_mode, config::EraserMode::Stroke);
             EXPECT_EQ(c.general.selection_mode, config::SelectionMode::Lasso);
             EXPECT_EQ(c.general.toolbar_visibility, config::ToolbarVisibility::Space);
             EXPECT_EQ(c.general.pen_cursor_style, config::PenCursorStyle::Dot);
         }},
        {"theme is case-sensitive", general(R"("theme":"Light")"),
         [](const AppConfig& c) { EXPECT_EQ(c.general.theme, config::ThemePreference::Dark); }},
        {"cursorScale as string", general(R"("cursorScale":"150")"),
         [](const AppConfig& c) { EXPECT_EQ(c.general.cursor_scale, 100u); }},
        {"cursorScale 140", general(R"("cursorScale":140)"),
         [](const AppConfig& c) { EXPECT_EQ(c.general.cursor_scale, 150u); }},
        {"cursorScale 112.5", general(R"("cursorScale":112.5)"),
         [](const AppConfig& c) { EXPECT_EQ(c.general.cursor_scale, 100u); }},
        {"cursorScale -50", general(R"("cursorScale":-50)"),
         [](const AppConfig& c) { EXPECT_EQ(c.general.cursor_scale, 100u); }},
        {"colorOrder as a string", general(R"("colorOrder":"#FF3B30")"),
         [](const AppConfig& c) { EXPECT_TRUE(c.general.color_order.empty()); }},
        {"colorOrder drops non-strings", general(R"("colorOrder":["#FF3B30",1,null,"#000000"])"),
         [](const AppConfig& c) {
             // The reader removes the entries that aren't strings and stops there. Filling the
             // list up to all eight colors is left to normalize_general_config.
             EXPECT_EQ(c.general.color_order, (std::vector<std::string>{"#FF3B30", "#000000"}));
         }},
        {"lineWidths legacy and fractional",
         general(R"("lineWidths":{"stroke":3,"highlighter":2.5,"eraser":0.05,"text":-4})"),
         [](const AppConfig& c) {
             // Whole numbers use the same mapping as snap_line_width, so 3 gives 325. The 2.5
             // gives 251, a step between the results for 2 (193) and 3 (325), so the fraction must
             // not be rounded away before the mapping. In the same way 0.05 is not treated as 0,
             // which would give 325.
             EXPECT_EQ(c.general.line_widths.stroke, 325u);
             EXPECT_EQ(c.general.line_widths.highlighter, 251u);
             EXPECT_EQ(c.general.line_widths.eraser, 547u);
             EXPECT_EQ(c.general.line_widths.text, 325u);
         }},
        {"lineWidths missing members", general(R"("lineWidths":{"stroke":1000})"),
         [](const AppConfig& c) {
             // Members that are given are snapped, here 1000 down to the top step of 920, while
             // those left out get 325.
             EXPECT_EQ(c.general.line_widths.stroke, 920u);
             EXPECT_EQ(c.general.line_widths.text, 325u);
         }},
        {"empty locale is kept", general(R"("locale":"")"),
         [](const AppConfig& c) { EXPECT_EQ(c.general.locale, std::optional<std::string>("")); }},
        {"null toolbar position inside ui",
         R"({"ui":{"toolbarPosition":null,"toolbarWindowPosition":{"left":10}}})",
         [](const AppConfig& c) {
             // A null position counts as absent, unlike a null ui or general, which is refused.
             EXPECT_FALSE(c.ui.toolbar_position);
             ASSERT_TRUE(c.ui.toolbar_window_position);
             // A position object may be partial: the coordinate left out becomes 0 and the space
             // name stays unset.
             EXPECT_EQ(c.ui.toolbar_window_position->left, 10.0);
             EXPECT_EQ(c.ui.toolbar_window_position->top, 0.0);
             EXPECT_FALSE(c.ui.toolbar_window_position->coord_space);
         }},
        {"repeated unknown keys", general(R"("x":1,"x":2,"angleSnapStep":30)"),
         [](const AppConfig& c) { EXPECT_EQ(c.general.angle_snap_step, 30.0); }},
        {"escaped keys are decoded before matching", general(R"("the\u006De":"light")"),
         [](const AppConfig& c) { EXPECT_EQ(c.general.theme, config::ThemePreference::Light); }},
        {"positional document", R"([1,["A","B"],[null,false,false,"en"]])",
         [](const AppConfig& c) {
             // In an array the values are matched by place: version, shortcuts, general. Inside
             // general the fourth place is the locale, so reordering fields would change what such
             // a document means.
             EXPECT_EQ(c.config_version, 1u);
             EXPECT_EQ(c.shortcuts.clear_drawing, "B");
             // The shortcuts array may end after its two required entries, and the rest take their
             // defaults.
             EXPECT_EQ(c.shortcuts.zoom, "Alt+Shift+Z");
             EXPECT_EQ(c.general.locale, std::optional<std::string>("en"));
             // The general array is present but ends before this member, so it reads as false,
             // just as with an object that lacks it.
             EXPECT_FALSE(c.general.whiteboard_preserve_drawings);
         }},
        {"positional document without general", R"([2,["A","B"]])",
         [](const AppConfig& c) { EXPECT_TRUE(c.general.whiteboard_preserve_drawings); }},
        {"large version", R"({"configVersion":4294967295})",
         [](const AppConfig& c) { EXPECT_EQ(c.config_version, 4294967295u); }},
        {"unicode string value",
         R"({"shortcuts":{"toggleDrawing":"\ud83d\ude00","clearDrawing":"中"}})",
         [](const AppConfig& c) {
             EXPECT_EQ(c.shortcuts.toggle_drawing, "\xF0\x9F\x98\x80");
             EXPECT_EQ(c.shortcuts.clear_drawing, "中");
         }},
    };
    for (const auto& test : cases) {
        // The checks run inside lambdas shared by one loop, so the trace is what names the failing
        // row in the output.
        SCOPED_TRACE(test.name);
        test.check(read(test.text));
    }
}

// A document that must be refused, with the complete message including line and column.
struct Refused {
    std::string text;
    std::string message;
};

// Columns count characters from 1 and usually mark the last one read. In {"general":null} the null
// ends at character 15, hence column 15. A newline starts the next line at column 0, and a missing
// field is reported at the closing brace of its object. A duplicate is reported at the end of the
// second key, before its value is read.
TEST(ConfigReader, RefusesWithExactMessages) {
    const Refused cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"   \n", "EOF while parsing a value at line 2 column 0"},
        {"{", "EOF while parsing an object at line 1 column 1"},
        {"nope", "expected ident at line 1 column 2"},
        {"{\"a\":1,}", "trailing comma at line 1 column 8"},
        {"[1,]", "trailing comma at line 1 column 4"},
        {"{}{}", "trailing characters at line 1 column 3"},
        {"{} x", "trailing characters at line 1 column 4"},
        {"{\"a\" 1}", "expected `:` at line 1 column 6"},
        {"{1:2}", "key must be a string at line 1 column 2"},
        {"\"a\nb\"",
         "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
        {"42", "invalid type: integer `42`, expected struct AppConfig at line 1 column 2"},
        {"null", "invalid type: null, expected struct AppConfig at line 1 column 4"},
        {"{\"general\":null}",
         "invalid type: null, expected struct GeneralConfig at line 1 column 15"},
        {"{\"ui\":null}", "invalid type: null, expected struct UiConfig at line 1 column 10"},
        {"{\"shortcuts\":\"x\"}",
         "invalid type: string \"x\", expected struct Shortcuts at line 1 column 16"},
        {"{\"shortcuts\":{}}", "missing field `toggleDrawing` at line 1 column 15"},
        {"{\"shortcuts\":{\"toggleDrawing\":\"A\"}}",
         "missing field `clearDrawing` at line 1 column 34"},
        {"{\"shortcuts\":[\"A\"]}",
         "invalid length 1, expected struct Shortcuts with 6 elements at line 1 column 18"},
        {"{\"shortcuts\":{\"toggleDrawing\":null,\"clearDrawing\":\"B\"}}",
         "invalid type: null, expected a string at line 1 column 34"},
        {"{\"configVersion\":-1}", "invalid value: integer `-1`, expected u32 at line 1 column 19"},
        {"{\"configVersion\":4294967296}",
         "invalid value: integer `4294967296`, expected u32 at line 1 column 27"},
        {"{\"configVersion\":1.5}",
         "invalid type: floating point `1.5`, expected u32 at line 1 column 20"},
        {"{\"configVersion\":\"2\"}",
         "invalid type: string \"2\", expected u32 at line 1 column 20"},
        {"{\"configVersion\":1,\n  \"configVersion\":1}",
         "duplicate field `configVersion` at line 2 column 17"},
        {general(R"("autoStart":"yes")"),
         "invalid type: string \"yes\", expected a boolean at line 1 column 82"},
        {general(R"("autoStart":null)"),
         "invalid type: null, expected a boolean at line 1 column 81"},
        {general(R"("locale":5)"),
         "invalid type: integer `5`, expected a string at line 1 column 75"},
        {general(R"("angleSnapStep":1,"angleSnapStep":1)"),
         "duplicate field `angleSnapStep` at line 1 column 98"},
        {general(R"("lineWidths":{"stroke":"3"})"),
         "invalid type: string \"3\", expected f64 at line 1 column 91"},
        {general(R"("lineWidths":5)"),
         "invalid type: integer `5`, expected struct LineWidthsConfig at line 1 column 79"},
        {general(R"("angleSnapStep":true)"),
         "invalid type: boolean `true`, expected f64 at line 1 column 85"},
        {R"({"ui":{"toolbarPosition":{"left":"1"}}})",
         "invalid type: string \"1\", expected f64 at line 1 column 36"},
        {R"({"ui":{"toolbarPosition":{"coordSpace":1}}})",
         "invalid type: integer `1`, expected a string at line 1 column 40"},
        {R"({"ui":{"toolbarPosition":true}})",
         "invalid type: boolean `true`, expected struct ToolbarPositionConfig at line 1 column 29"},
        {"[1,2,3,4,5]", "invalid length 5, expected fewer elements in array at line 1 column 11"},
        {"{\"a\":\"\\x\"}", "invalid escape at line 1 column 8"},
        {"{\"a\":01}", "invalid number at line 1 column 7"},
        {"{\"a\":1e999}", "number out of range at line 1 column 10"},
    };
    for (const auto& test : cases) {
        auto result = config::parse_app_config(test.text);
        // ASSERT stops the test here, because error() is read next and needs a failed result. Rows
        // after a wrongly accepted document are therefore not run.
        ASSERT_FALSE(result) << test.text;
        EXPECT_EQ(result.error().display(), test.message) << test.text;
    }
}

// A parser that recursed for each bracket without a limit could exhaust the stack and end the
// whole test program. The limit must also trigger before the end of the text, since otherwise the
// unclosed arrays would be reported as an unexpected end.
TEST(ConfigReader, RefusesDeepNestingWithoutOverflowingTheStack) {
    std::string deep(100000, '[');
    auto result = config::parse_app_config(deep);
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().display().find("recursion limit exceeded"), std::string::npos);
}

// A matcher returns the index of the key, and for an unknown key the number of known keys: 24 for
// general, 6 for shortcuts. Matching is exact, so a capital letter or a trailing space makes a key
// unknown. Adding or moving a field changes these numbers.
TEST(ConfigReader, FieldMatchersCoverEveryKeyAndNothingElse) {
    EXPECT_EQ(config::match_general_field("dragMode"), 0u);
    EXPECT_EQ(config::match_general_field("lineWidths"), 20u);
    EXPECT_EQ(config::match_general_field("theme"), 23u);
    EXPECT_EQ(config::match_general_field("Theme"), 24u);
    EXPECT_EQ(config::match_shortcut_field("zoom"), 5u);
    EXPECT_EQ(config::match_shortcut_field("zoom "), 6u);
}

// Here the input is a JSON value that has already been parsed, not text. The local variable
// general hides the helper function of that name within this test.
TEST(ConfigReader, CommandArgumentsFollowTheSameRules) {
    auto general = config::parse_general_config(
        nlohmann::json::parse(R"({"autoStart":false,"theme":"light"})"));
    ASSERT_TRUE(general);
    EXPECT_FALSE(general->auto_start);
    // As with text, a general object that lacks this member reads as false.
    EXPECT_FALSE(general->whiteboard_preserve_drawings);
    auto refused = config::parse_general_config(nlohmann::json::parse(R"({"inkTaper":1})"));
    ASSERT_FALSE(refused);
    // A parsed value no longer knows its place in a text, so the message is the same as for text
    // but ends without line and column.
    EXPECT_EQ(refused.error().display(), "invalid type: integer `1`, expected a boolean");
}

}  // namespace
