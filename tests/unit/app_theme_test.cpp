/*
 * Covers how the theme preference becomes a native theme, how that theme and the icons reach the
 * windows, and how the overlay is made a tool window. The first test passes the desktop's answer
 * in as a callable; the others build a FakeApp, create or omit windows by label, and make a window
 * refuse through its fail flag. Refusals do not come back to the caller, so these tests look for
 * them in a captured log.
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/theme.hpp"
#include "app/tool_window.hpp"
#include "log_capture.hpp"
#include "shell/fake/fake_app.hpp"

namespace {

using config::ThemePreference;
using platform::ColorScheme;
using shell::Theme;

TEST(NativeTheme, PreferenceAndDesktopResolveToDarkOrLight) {
    struct Case {
        ThemePreference preference;
        std::optional<ColorScheme> desktop;
        Theme theme;
        int desktop_reads;
    };
    // An explicit preference wins even when the desktop asks for the opposite. Under System only
    // PreferDark gives dark; no preference and no answer at all both fall back to light.
    const Case cases[] = {
        {ThemePreference::Dark, ColorScheme::PreferLight, Theme::Dark, 0},
        {ThemePreference::Light, ColorScheme::PreferDark, Theme::Light, 0},
        {ThemePreference::System, ColorScheme::PreferDark, Theme::Dark, 1},
        {ThemePreference::System, ColorScheme::PreferLight, Theme::Light, 1},
        {ThemePreference::System, ColorScheme::NoPreference, Theme::Light, 1},
        {ThemePreference::System, std::nullopt, Theme::Light, 1},
    };
    for (const auto& c : cases) {
        int reads = 0;
        // Passing a function instead of a value lets the resolver skip the desktop query, and the
        // counter shows whether it did.
        auto desktop = [&] {
            ++reads;
            return c.desktop;
        };
        EXPECT_EQ(app::resolve_native_theme(c.preference, desktop), c.theme)
            << static_cast<int>(c.preference);
        EXPECT_EQ(reads, c.desktop_reads) << "only \"system\" asks the desktop";
    }
}

TEST(NativeTheme, OnlyTheSettingsWindowIsThemedAndItsFailureIsQuiet) {
    TempDir dir;
    // The widest filter is used because the test claims silence: a message hidden by the level
    // would make that claim empty.
    LogCapture log(dir / "logs", *logging::Filter::parse("trace"));
    shell::fake::FakeApp app;
    shell::TrayIconOptions tray;
    tray.id = "main";
    ASSERT_TRUE(app.create_tray_icon(tray));
    app::apply_native_theme(app, ThemePreference::Light);  // no settings window: no harm
    EXPECT_TRUE(app.tray("main")->icon) << "the icons are applied all the same";

    shell::WindowOptions overlay;
    overlay.label = "overlay";
    shell::WindowOptions settings;
    settings.label = "settings";
    (void)app.create_window(overlay);
    (void)app.create_window(settings);
    app::apply_native_theme(app, ThemePreference::Dark);
    EXPECT_EQ(app.window("settings")->theme, Theme::Dark);
    EXPECT_FALSE(app.window("overlay")->theme) << "the overlay has no frame to theme";
    app::apply_native_theme(app, ThemePreference::Light);
    EXPECT_EQ(app.window("settings")->theme, Theme::Light);

    // From here the settings window refuses both the theme and the icon. Only the icon's refusal
    // may be logged, so exactly one warning is expected.
    app.window("settings")->fail = true;
    app::apply_native_theme(app, ThemePreference::Dark);
    // Only the icon that could not be set says so; the theme itself stays quiet.
    std::string text = log.text();
    auto warning = text.find(" WARN ");
    ASSERT_NE(warning, std::string::npos) << text;
    // The search starts at the warning's position, so the text cannot be matched in an earlier
    // line.
    EXPECT_NE(text.find("Failed to apply Windows brand icons: refused", warning),
              std::string::npos);
    // Starting one character further on skips the warning already found; a second one would mean
    // the theme failure was logged too.
    EXPECT_EQ(text.find(" WARN ", warning + 1), std::string::npos) << text;
    EXPECT_FALSE(log.contains("ERROR")) << log.text();
}

TEST(OverlayToolWindow, KeptOnTheOverlayOrWarnedAbout) {
    struct Case {
        const char* name;
        bool overlay;
        std::uint64_t id;
        bool fail;
        const char* warning;  // nullptr: none
    };
    // An id of 0 stands for an overlay with no native window to inspect, which is warned about,
    // whereas a missing overlay passes silently.
    const Case cases[] = {
        {"no overlay: nothing to do", false, 0, false, nullptr},
        {"an overlay without an X window", true, 0, false,
         "WARN quillora_lib::video_compat: video-compat: cannot inspect overlay HWND"},
        {"the role is kept", true, 0x400001, false, nullptr},
        {"the shell refuses", true, 0x400001, true,
         "WARN quillora_lib::video_compat: video-compat: could not configure overlay as a tool "
         "window error=refused"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // Only one log can be installed at a time, so each round needs its own capture, gone
        // before the next begins. Declared after the folder, it is also destroyed before it.
        LogCapture log(dir / "logs");
        shell::fake::FakeApp app;
        if (c.overlay) {
            shell::WindowOptions options;
            options.label = "overlay";
            (void)app.create_window(options);
            app.window("overlay")->id = c.id;
            app.window("overlay")->fail = c.fail;
        }
        app::configure_overlay_tool_window(app);
        if (c.warning != nullptr) {
            EXPECT_TRUE(log.contains(c.warning)) << log.text();
        } else {
            EXPECT_FALSE(log.contains("video-compat")) << log.text();
        }
        // The flag can be checked only where a window exists, has an id and did not refuse.
        if (c.overlay && c.id != 0 && !c.fail) {
            EXPECT_TRUE(app.window("overlay")->tool_window);
        }
    }
}

}  // namespace
