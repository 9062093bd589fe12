/*
 * Serialises configurations and compares the output with stored files, with expected fragments and
 * with what the reader makes of it. Two inputs are shared: the startup configuration, and
 * full_config, which sets many more members. app_config_to_file_text gives the form for the file
 * and app_config_to_json the compact one, and both return a result that is tested before use.
 */
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "config/normalize.hpp"
#include "config/reader.hpp"
#include "config/writer.hpp"

namespace {

// Binary mode keeps the line ends as stored, so the comparison is byte for byte. If the file can't
// be opened the result is an empty string, and the test then fails as a mismatch.
std::string golden(const std::string& name) {
    std::ifstream in(std::string(QUILLORA_TEST_DATA) + "/" + name, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// The values must already be in the form the reader produces, since the round-trip test compares
// for equality. A line width of 1000, for example, would read back as 920.
config::AppConfig full_config() {
    config::AppConfig c = config::startup_config();
    c.general.drag_mode = config::DragMode::Modifier;
    c.general.locale = "zh-CN";
    c.general.angle_snap_step = 22.5;
    c.general.toolbar_visibility = config::ToolbarVisibility::Always;
    c.general.theme = config::ThemePreference::System;
    c.general.cursor_scale = 150;
    c.general.line_widths = {115, 422, 920, 547};
    c.general.color_order = {"#000000", "#FF3B30", "#FF6B35", "#FFCC02",
                             "#34C759", "#007AFF", "#5856D6", "#FFFFFF"};
    // Empty differs from the default shortcut, so reading back must keep it and not fill in the
    // default.
    c.shortcuts.zoom = "";
    // Mixes a quote, a backslash, a tab, a control character and a three-byte UTF-8 character to
    // exercise string escaping.
    c.shortcuts.screenshot = "Ctrl+\"Q\"\\\t\x01\xE4\xB8\xAD";
    c.ui.toolbar_position = config::ToolbarPositionConfig{10.0, -3.25, "logical"};
    c.ui.toolbar_window_position = config::ToolbarPositionConfig{1e21, 0.1, std::nullopt};
    return c;
}

TEST(ConfigWriter, FileFormOfTheDefaultConfigurationMatchesGolden) {
    auto text = config::app_config_to_file_text(config::startup_config());
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, golden("config_default.json"));
}

TEST(ConfigWriter, FileFormOfEveryMemberMatchesGolden) {
    auto text = config::app_config_to_file_text(full_config());
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, golden("config_full.json"));
}

TEST(ConfigWriter, PageFormHasNoWhiteSpaceOutsideStrings) {
    auto text = config::app_config_to_json(config::startup_config());
    ASSERT_TRUE(text);
    // Searching the whole text works because no string in the startup configuration contains white
    // space.
    EXPECT_EQ(text->find_first_of(" \n\t"), std::string::npos);
    EXPECT_EQ(text->rfind("{\"configVersion\":2,\"shortcuts\":{\"toggleDrawing\":", 0), 0u);
    EXPECT_NE(text->find("\"angleSnapStep\":15.0,"), std::string::npos);
    // Unset positions are left out, not written as null, which leaves an empty object at the very
    // end.
    EXPECT_NE(text->find("\"ui\":{}}"), std::string::npos);
}

TEST(ConfigWriter, WrittenFormReadsBackToTheSameValue) {
    for (const auto& original : {config::startup_config(), full_config()}) {
        auto text = config::app_config_to_file_text(original);
        ASSERT_TRUE(text);
        auto back = config::parse_app_config(*text);
        ASSERT_TRUE(back) << back.error().display();
        config::AppConfig expected = original;
        EXPECT_EQ(*back, expected);
    }
}

TEST(ConfigWriter, NonFiniteNumbersAreWrittenAsNull) {
    config::AppConfig c = config::startup_config();
    c.ui.toolbar_position = config::ToolbarPositionConfig{std::nan(""), 1.0, std::nullopt};
    auto text = config::app_config_to_json(c);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("\"toolbarPosition\":{\"left\":null,\"top\":1.0}"), std::string::npos);
}

// Whole numbers keep a trailing .0, as 1e15 shows, while 1e16 switches to an exponent. On the
// small side 0.00001 is still written out and 1.5e-7 is not.
TEST(ConfigWriter, FloatsAreWrittenInTheShortestForm) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {15.0, "15.0"},
        {-3.25, "-3.25"},
        {0.1, "0.1"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {1e15, "1000000000000000.0"},
        {1234567.125, "1234567.125"},
        {1e16, "1e16"},
        {1.2345678901234568e17, "1.2345678901234568e17"},
        {1e21, "1e21"},
        {1e-5, "0.00001"},
        {1.5e-7, "1.5e-7"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e308"},
    };
    for (const auto& c : cases) {
        config::AppConfig config = config::startup_config();
        config.ui.toolbar_position = config::ToolbarPositionConfig{c.value, 1.0, std::nullopt};
        auto text = config::app_config_to_json(config);
        ASSERT_TRUE(text);
        // The comma at the end makes the match cover the whole number, so extra digits can't slip
        // through.
        std::string expected = std::string("\"toolbarPosition\":{\"left\":") + c.text + ",";
        EXPECT_NE(text->find(expected), std::string::npos) << c.text << " in " << *text;
        auto back = config::parse_app_config(*text);
        ASSERT_TRUE(back) << back.error().display();
        // Negative zero compares equal to zero, so its sign is checked by the text above and not
        // here.
        EXPECT_EQ(back->ui.toolbar_position->left, c.value) << c.text;
    }
}

TEST(ConfigWriter, TextThatIsNotUtf8FailsToSerialise) {
    config::AppConfig c = config::startup_config();
    // The byte 0xFF can't occur in UTF-8. The writer must report this through its result.
    c.shortcuts.zoom = "\xFF";
    EXPECT_FALSE(config::app_config_to_file_text(c));
}

}  // namespace
