/*
 * Checks the tray icon from creation through menu rebuilds to hiding, and the brand picture it
 * shares with the settings window. The fixture's harness supplies a fake application and the
 * configuration; create_tray_icon registers the icon as "main", and build_tray_menu later replaces
 * that icon's menu and tooltip from the current shortcuts and the global language flag. Changing
 * either has no effect until the next rebuild, so the tests change first, rebuild, then compare.
 */
#include <gtest/gtest.h>

#include "app/language.hpp"
#include "app/tray.hpp"
#include "lifecycle_harness.hpp"
#include "log_capture.hpp"

namespace {

using shell::MenuItem;

// Labels and accelerators as one line per row, "-" for a separator.
std::vector<std::string> rows(const shell::Menu& menu) {
    std::vector<std::string> out;
    for (const auto& item : menu) {
        if (item.separator) {
            out.push_back("-");
        } else {
            // An item without an accelerator has no bracket part, which is how a dropped or empty
            // shortcut becomes visible in the comparisons.
            out.push_back(item.id + " " + item.label +
                          (item.accelerator.empty() ? "" : " [" + item.accelerator + "]"));
        }
    }
    return out;
}

class TrayTest : public ::testing::Test {
  protected:
    // The flag is global to the process. Resetting it before and after keeps one test's language
    // out of the next, whatever the order.
    void SetUp() override { app::UI_LANGUAGE_IS_CHINESE = false; }
    void TearDown() override { app::UI_LANGUAGE_IS_CHINESE = false; }
    shell::fake::FakeTrayIcon* create() {
        // A fatal assertion cannot be used in a function that returns a value, so a failure is
        // only recorded here and the pointer may be null. The application keeps ownership of the
        // icon.
        EXPECT_TRUE(app::create_tray_icon(h.app));
        return h.app.tray("main");
    }
    LifecycleHarness h;
};

TEST_F(TrayTest, TheMenuInEnglishWithTheDefaultShortcuts) {
    auto* tray = create();
    ASSERT_NE(tray, nullptr);
    ASSERT_TRUE(tray->menu);
    EXPECT_EQ(rows(*tray->menu),
              (std::vector<std::string>{"toggle_drawing Annotate [Ctrl+Shift+D]",
                                        "screenshot Screenshot [Alt+S]", "zoom Zoom [Alt+Shift+Z]",
                                        "-", "settings Settings", "help Help", "about About", "-",
                                        "quit Quit"}));
    EXPECT_EQ(tray->tooltip, "Quillora - Screen annotation");
    EXPECT_FALSE(tray->options.menu_on_left_click);
    ASSERT_TRUE(tray->options.icon);
    EXPECT_EQ(tray->options.icon->width, 512u);
}

TEST_F(TrayTest, TheLanguageFlagSwitchesLabelsAndTooltipOnTheNextRebuild) {
    // The pointer stays usable across rebuilds, because they update the existing icon instead of
    // making a new one.
    auto* tray = create();
    app::UI_LANGUAGE_IS_CHINESE = true;
    ASSERT_TRUE(app::build_tray_menu(h.app));
    EXPECT_EQ(
        rows(*tray->menu),
        (std::vector<std::string>{"toggle_drawing 标注 [Ctrl+Shift+D]", "screenshot 截图 [Alt+S]",
                                  "zoom 放大 [Alt+Shift+Z]", "-", "settings 设置", "help 帮助",
                                  "about 关于", "-", "quit 退出"}));
    EXPECT_EQ(tray->tooltip, "Quillora - 屏幕标注工具");
    app::UI_LANGUAGE_IS_CHINESE = false;
    ASSERT_TRUE(app::build_tray_menu(h.app));
    EXPECT_EQ(tray->menu->front().label, "Annotate");
    EXPECT_EQ(tray->tooltip, "Quillora - Screen annotation");
}

TEST_F(TrayTest, RebuildsFollowTheShortcutsAndDropOnlyWhatTheMenuCannotShow) {
    TempDir dir;
    LogCapture log(dir.path());
    auto* tray = create();
    {
        // The inner scope releases the lock before the rebuild, which has to read these same
        // settings.
        auto live = base::lock_or_recover(h.state->config);
        live->shortcuts.screenshot = "";
        live->shortcuts.zoom = "Alt+Shift+Q";
        live->shortcuts.toggle_drawing = "Hyper+D";
    }
    // Makes the fake menu refuse this accelerator. The item must stay, without its shortcut, and
    // the refusal must be logged; the valid zoom shortcut is unaffected.
    h.app.unshowable_accelerators.insert("Hyper+D");
    ASSERT_TRUE(app::build_tray_menu(h.app));
    auto shown = rows(*tray->menu);
    EXPECT_EQ(shown[0], "toggle_drawing Annotate");
    EXPECT_EQ(shown[1], "screenshot Screenshot");
    EXPECT_EQ(shown[2], "zoom Zoom [Alt+Shift+Q]");
    EXPECT_TRUE(log.contains(
        "WARN quillora_lib: Tray menu cannot display shortcut Hyper+D for toggle_drawing: "
        "cannot show Hyper+D"))
        << log.text();
    EXPECT_EQ(log.text().find("Screenshot"), std::string::npos);  // an empty shortcut is no warning
}

TEST_F(TrayTest, WithoutAnIconARebuildSucceedsAndChangesNothing) {
    // No icon was created in this test. The rebuild counts that as success and does not create one
    // itself.
    EXPECT_TRUE(app::build_tray_menu(h.app));
    EXPECT_EQ(h.app.tray("main"), nullptr);
}

TEST_F(TrayTest, ACreationFailureStopsTheSetupAndARefusedMenuIsReported) {
    h.app.refuse_tray = true;
    EXPECT_FALSE(app::create_tray_icon(h.app));
    // The same application is used again, so the earlier refusal must leave nothing behind that
    // blocks a second attempt.
    h.app.refuse_tray = false;
    auto* tray = create();
    tray->fail_menu = true;
    EXPECT_FALSE(app::build_tray_menu(h.app));
}

TEST_F(TrayTest, HidingKeepsTheIconRegistered) {
    auto* tray = create();
    app::hide_tray_icon(h.app);
    app::hide_tray_icon(h.app);
    EXPECT_EQ(h.app.tray("main"), tray);
    EXPECT_FALSE(tray->visible);
    // Both calls reach the icon: hiding is passed on each time, even when it is already hidden.
    EXPECT_EQ(std::count(tray->calls.begin(), tray->calls.end(), "hide"), 2);
}

TEST_F(TrayTest, BrandIconsReachTheTrayAndTheSettingsWindow) {
    auto* tray = create();
    shell::WindowOptions settings;
    settings.label = "settings";
    ASSERT_TRUE(h.app.create_window(settings));
    app::apply_brand_icons(h.app);
    ASSERT_TRUE(tray->icon);
    // Four bytes per pixel: 512 * 512 * 4 = 1048576.
    EXPECT_EQ(tray->icon->rgba.size(), 512u * 512u * 4u);
    EXPECT_EQ(std::count(h.app.window("settings")->calls.begin(),
                         h.app.window("settings")->calls.end(), "set_icon"),
              1);
}

TEST(BrandIcon, DecodesToRgbaPixelsThatAreNotAllTransparent) {
    auto icon = app::decode_brand_icon();
    ASSERT_TRUE(icon) << icon.error().display();
    EXPECT_EQ(icon->width, 512u);
    EXPECT_EQ(icon->height, 512u);
    // Fatal, because the checks below index into the buffer.
    ASSERT_EQ(icon->rgba.size(), 512u * 512u * 4u);
    // The corner is clear, the middle painted.
    EXPECT_EQ(icon->rgba[3], 0);
    // Alpha is the last of a pixel's four bytes. Row 256, column 256 is pixel 256 * 512 + 256 =
    // 131328, so its alpha lies at 131328 * 4 + 3 = 525315.
    EXPECT_EQ(icon->rgba[(256 * 512 + 256) * 4 + 3], 255);
}

}  // namespace
