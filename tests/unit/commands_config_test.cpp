#include <gtest/gtest.h>

#include "command_harness.hpp"
#include "config/file.hpp"
#include "config/language.hpp"
#include "config/writer.hpp"

namespace {

config::AppConfig read_file(const std::filesystem::path& path) {
    auto loaded = config::load_config_file(path);
    EXPECT_TRUE(loaded) << path;
    return loaded ? *loaded : config::AppConfig{};
}

shell::Json page_form(const config::AppConfig& config) {
    return shell::Json::parse(*config::app_config_to_json(config));
}

}  // namespace

TEST(ConfigCommands, GetConfigRepliesTheLiveConfigurationInItsPageForm) {
    CommandHarness harness;
    auto live = harness.live();
    live.general.locale = "fr";
    *base::lock_or_recover(harness.state->config) = live;
    auto outcome = harness.call("get_config");
    ASSERT_TRUE(outcome.value);
    EXPECT_EQ(outcome.value->dump(), *config::app_config_to_json(live));
    // Member order is the file's, not sorted.
    EXPECT_EQ(outcome.value->begin().key(), "configVersion");
}

TEST(ConfigCommands, SaveGeneralReplacesTheWholeBlockWritesItAndTellsEveryPage) {
    CommandHarness harness;
    auto outcome = harness.call("save_general", R"({"general":{}})");
    EXPECT_EQ(outcome.value, Answer(nullptr));
    auto stored = harness.live();
    // An empty object is the block with every key missing.
    EXPECT_EQ(stored.general.drag_mode, config::DragMode::Off);
    EXPECT_FALSE(stored.general.whiteboard_preserve_drawings);
    EXPECT_TRUE(stored.general.ink_taper);
    EXPECT_TRUE(stored.general.auto_start);
    EXPECT_EQ(stored.general.angle_snap_step, 15.0);
    EXPECT_EQ(stored.general.cursor_scale, 100u);
    EXPECT_EQ(stored.general.line_widths, config::LineWidthsConfig{});
    EXPECT_FALSE(stored.general.locale);
    EXPECT_TRUE(stored.general.color_order.empty());
    EXPECT_EQ(read_file(harness.config_file()), stored);

    ASSERT_EQ(harness.emitted("config-changed"), 1u);
    EXPECT_EQ(harness.app.events.back().target, "");
    EXPECT_EQ(harness.app.events.back().payload, page_form(stored));
    EXPECT_EQ(harness.autostart, std::vector<bool>{true});
    EXPECT_EQ(harness.themes, std::vector<config::ThemePreference>{config::ThemePreference::Dark});
}

TEST(ConfigCommands, SaveGeneralReadsEachKeyByItsRule) {
    struct Case {
        const char* general;
        std::function<bool(const config::GeneralConfig&)> holds;
    };
    const Case cases[] = {
        {R"({"theme":"Light"})", [](auto& g) { return g.theme == config::ThemePreference::Dark; }},
        {R"({"theme":"system"})",
         [](auto& g) { return g.theme == config::ThemePreference::System; }},
        {R"({"toolbarVisibility":1})",
         [](auto& g) { return g.toolbar_visibility == config::ToolbarVisibility::Space; }},
        {R"({"toolbarVisibility":"always"})",
         [](auto& g) { return g.toolbar_visibility == config::ToolbarVisibility::Always; }},
        {R"({"cursorScale":112.5})", [](auto& g) { return g.cursor_scale == 100u; }},
        {R"({"cursorScale":113})", [](auto& g) { return g.cursor_scale == 125u; }},
        {R"({"cursorScale":"150"})", [](auto& g) { return g.cursor_scale == 100u; }},
        {R"({"angleSnapStep":400})", [](auto& g) { return g.angle_snap_step == 15.0; }},
        {R"({"enableDragging":true})",
         [](auto& g) { return g.drag_mode == config::DragMode::Hover; }},
        {R"({"colorOrder":["#000000",5,"#FFFFFF"]})",
         [](auto& g) {
             // Non-strings skipped; the rest of the palette follows in its order.
             return g.color_order.size() == 8 && g.color_order[0] == "#000000" &&
                    g.color_order[1] == "#FFFFFF" && g.color_order[2] == "#FF3B30";
         }},
        {R"({"lineWidths":[2,1.5,-3]})",
         [](auto& g) {
             return g.line_widths == config::LineWidthsConfig{193, 149, 325, 325};
         }},
        {R"({"locale":"zh-CN","unknownKey":[1,2]})",
         [](auto& g) { return g.locale == std::optional<std::string>("zh-CN"); }},
    };
    for (const auto& c : cases) {
        CommandHarness harness;
        auto outcome =
            harness.call("save_general", std::string(R"({"general":)") + c.general + "}");
        ASSERT_EQ(outcome.value, Answer(nullptr)) << c.general << " " << *outcome.rejection;
        EXPECT_TRUE(c.holds(harness.live().general)) << c.general;
        EXPECT_EQ(read_file(harness.config_file()).general, harness.live().general) << c.general;
    }
}

TEST(ConfigCommands, SaveLineWidthsStoresOnlyAChange) {
    CommandHarness harness;
    EXPECT_EQ(harness.call("save_line_widths", R"({"lineWidths":{"stroke":325}})").value,
              Answer(nullptr));
    EXPECT_FALSE(std::filesystem::exists(harness.config_file()));
    EXPECT_EQ(harness.emitted("config-changed"), 0u);

    EXPECT_EQ(harness.call("save_line_widths", R"({"lineWidths":{"stroke":2.5}})").value,
              Answer(nullptr));
    config::LineWidthsConfig expected{251, 325, 325, 325};
    EXPECT_EQ(harness.live().general.line_widths, expected);
    EXPECT_EQ(read_file(harness.config_file()).general.line_widths, expected);
    EXPECT_EQ(harness.emitted("config-changed"), 1u);
}

TEST(ConfigCommands, SaveLocaleSetsTheNativeLanguageAndTheSettingsTitle) {
    struct Case {
        const char* locale;
        bool chinese;
    };
    for (auto c : {Case{"zh-TW", true}, Case{"zh", true}, Case{"z", false}, Case{"en", false}}) {
        CommandHarness harness;
        harness.app.create_window(window_options("settings"));
        config::UI_LANGUAGE_IS_CHINESE = !c.chinese;
        auto outcome =
            harness.call("save_locale", std::string(R"({"locale":")") + c.locale + "\"}");
        EXPECT_EQ(outcome.value, Answer(nullptr)) << c.locale;
        EXPECT_EQ(config::UI_LANGUAGE_IS_CHINESE.load(), c.chinese) << c.locale;
        EXPECT_EQ(harness.live().general.locale, std::optional<std::string>(c.locale));
        EXPECT_EQ(read_file(harness.config_file()).general.locale,
                  std::optional<std::string>(c.locale));
        EXPECT_EQ(harness.app.window("settings")->options.title,
                  c.chinese ? "Quillora 设置" : "Quillora Settings");
        EXPECT_EQ(harness.tray_builds, 1);
        EXPECT_EQ(harness.emitted("config-changed"), 0u);
    }
    config::UI_LANGUAGE_IS_CHINESE = false;
}

TEST(ConfigCommands, SaveLocaleRejectsWithTheTrayTextButKeepsTheLocale) {
    CommandHarness harness;
    harness.app.create_window(window_options("settings", true, "old"));
    harness.tray_error = "the tray menu could not be built";
    auto outcome = harness.call("save_locale", R"({"locale":"en"})");
    EXPECT_EQ(outcome.rejection, "the tray menu could not be built");
    EXPECT_EQ(read_file(harness.config_file()).general.locale, std::optional<std::string>("en"));
    EXPECT_EQ(harness.app.window("settings")->options.title, "old");
}

TEST(ConfigCommands, SaveToolbarPositionFillsOrClearsOneSlot) {
    CommandHarness harness;
    EXPECT_EQ(
        harness
            .call(
                "save_toolbar_position",
                R"({"position":{"left":10.5,"top":20,"coordSpace":"logical"},"standalone":false})")
            .value,
        Answer(nullptr));
    EXPECT_EQ(harness
                  .call("save_toolbar_position",
                        R"({"position":{"left":1,"coordSpace":"screen"},"standalone":true})")
                  .value,
              Answer(nullptr));
    auto ui = harness.live().ui;
    EXPECT_EQ(ui.toolbar_position, (config::ToolbarPositionConfig{10.5, 20, "logical"}));
    // A coordinate space we do not know is dropped; a missing coordinate is 0.
    EXPECT_EQ(ui.toolbar_window_position, (config::ToolbarPositionConfig{1, 0, std::nullopt}));

    EXPECT_EQ(harness.call("save_toolbar_position", R"({"position":null,"standalone":true})").value,
              Answer(nullptr));
    auto file = read_file(harness.config_file()).ui;
    EXPECT_FALSE(file.toolbar_window_position);
    EXPECT_EQ(file.toolbar_position, ui.toolbar_position);
    EXPECT_EQ(harness.emitted("config-changed"), 0u);
}

TEST(ConfigCommands, ThemeAndPortableAnswers) {
    CommandHarness harness;
    EXPECT_EQ(harness.call("apply_app_theme", R"({"preference":"light"})").value, Answer(nullptr));
    EXPECT_EQ(harness.themes, std::vector<config::ThemePreference>{config::ThemePreference::Light});
    // Not stored: the settings page stores it with the general block.
    EXPECT_FALSE(std::filesystem::exists(harness.config_file()));
    // The test binary has no portable marker beside it.
    EXPECT_EQ(harness.call("is_portable").value, Answer(false));
    EXPECT_EQ(harness.call("supports_autostart").value, Answer(true));
}

// A save that cannot reach the disk is reported, and memory keeps what the file holds.
TEST(ConfigCommands, AFailedWriteRejectsWithItsTextAndChangesNothing) {
    struct Case {
        const char* command;
        const char* body;
    };
    const Case cases[] = {
        {"save_general", R"({"general":{"guideLines":true}})"},
        {"save_line_widths", R"({"lineWidths":[4]})"},
        {"save_locale", R"({"locale":"zh"})"},
        {"save_toolbar_position", R"({"position":{"left":5,"top":5},"standalone":true})"},
        {"save_shortcuts", R"({"shortcuts":{"toggleDrawing":"Alt+1","clearDrawing":"Alt+2"}})"},
    };
    for (const auto& c : cases) {
        CommandHarness harness;
        ASSERT_EQ(harness.call("save_locale", R"({"locale":"en"})").value, Answer(nullptr));
        auto before_file = slurp(harness.config_file());
        auto before = harness.live();
        int registrations = harness.registrations;
        // The temporary file of the atomic save is taken by a folder.
        std::filesystem::create_directories(harness.config_file().string() + ".tmp");
        auto events = harness.app.events.size();
        config::UI_LANGUAGE_IS_CHINESE = false;

        auto outcome = harness.call(c.command, c.body);
        ASSERT_TRUE(outcome.rejection) << c.command;
        EXPECT_TRUE(outcome.rejection->starts_with("Failed to write config to "))
            << *outcome.rejection;
        EXPECT_EQ(harness.live(), before) << c.command;
        EXPECT_EQ(slurp(harness.config_file()), before_file) << c.command;
        EXPECT_EQ(harness.app.events.size(), events) << c.command;
        EXPECT_FALSE(config::UI_LANGUAGE_IS_CHINESE.load()) << c.command;
        if (std::string(c.command) == "save_shortcuts") {
            // The trial registrations are replaced by the old set's again.
            EXPECT_EQ(harness.registrations, registrations + 1);
        }
    }
}
