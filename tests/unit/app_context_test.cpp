/*
 * Checks the data the application hands to its shell at start-up: the generated context with its
 * window, icon and updater settings, and the table that says which window may call which
 * operation. Each context test builds a fresh context from an empty argument, so no state is
 * carried from one test to the next. The permission tests first probe the application's own table,
 * then give a small hand-made table to the function that lists disagreements. The last test
 * expects the process to abort, which the test library observes in a child process.
 */
#include <gtest/gtest.h>

#include "app/context.hpp"
#include "shell/permissions.hpp"
#include "shell/shell.hpp"

TEST(Context, DeclaresOneHiddenTransparentOverlay) {
    auto context = app::generate_context({});
    EXPECT_EQ(context.identity.product_name, "Quillora");
    EXPECT_EQ(context.identity.version, "2.52.1");
    EXPECT_EQ(context.identity.identifier, "com.quillora.app");
    // Has to stop the test on failure, because the next statement takes a reference to element 0.
    ASSERT_EQ(context.windows.size(), 1u);
    const auto& overlay = context.windows[0];
    EXPECT_EQ(overlay.label, "overlay");
    EXPECT_EQ(overlay.url, "index.html");
    EXPECT_EQ(overlay.title, "Quillora");
    EXPECT_EQ(overlay.width, 800);
    EXPECT_EQ(overlay.height, 600);
    EXPECT_FALSE(overlay.visible);
    EXPECT_TRUE(overlay.transparent);
    EXPECT_FALSE(overlay.decorations);
    EXPECT_TRUE(overlay.always_on_top);
    EXPECT_TRUE(overlay.skip_taskbar);
    EXPECT_FALSE(overlay.shadow);
    EXPECT_FALSE(overlay.resizable);
}

TEST(Context, EveryWindowGetsTheBrandGlyphAsIcon) {
    const auto icon = app::generate_context({}).default_icon;
    ASSERT_EQ(icon.width, 32u);
    ASSERT_EQ(icon.height, 32u);
    // 32 x 32 pixels at 4 bytes each make 4096. The lambda and the loop below index without bounds
    // checks and rely on this size.
    ASSERT_EQ(icon.rgba.size(), 4096u);
    // Pixels are stored row by row: (16, 16) is pixel 16 * 32 + 16 = 528, and its alpha byte sits
    // at 528 * 4 + 3 = 2115.
    auto alpha = [&](int x, int y) {
        return icon.rgba[static_cast<std::size_t>(y * 32 + x) * 4 + 3];
    };
    int opaque = 0;
    for (std::size_t i = 0; i < icon.rgba.size(); i += 4) {
        // Only fully transparent pixels are exempt from the colour check; partly transparent ones
        // must still carry the exact colour.
        if (icon.rgba[i + 3] == 0) continue;
        // Blue on a transparent ground: every inked pixel is the brand colour.
        EXPECT_EQ(icon.rgba[i], 0x3b);
        EXPECT_EQ(icon.rgba[i + 1], 0x64);
        EXPECT_EQ(icon.rgba[i + 2], 0xfc);
        if (icon.rgba[i + 3] == 255) ++opaque;
    }
    // Without this floor an entirely transparent icon would pass, since the loop would skip every
    // pixel.
    EXPECT_GT(opaque, 100);
    for (auto [x, y] : {std::pair{0, 0}, {31, 0}, {0, 31}, {31, 31}}) EXPECT_EQ(alpha(x, y), 0);
    EXPECT_EQ(alpha(16, 16), 255);  // the middle of the pen's shaft
}

TEST(Context, UpdaterSettingsComeFromTheBuildSettings) {
    auto context = app::generate_context({});
    ASSERT_TRUE(context.updater.is_object());
    // Counted before the lookups, because operator[] on a mutable JSON object inserts a missing
    // key and would change the size.
    EXPECT_EQ(context.updater.size(), 2u);
    EXPECT_EQ(context.updater["pubkey"].get<std::string>().size(), 152u);
    EXPECT_EQ(context.updater["endpoints"].size(), 1u);
}

TEST(Permissions, TheTableGrantsWhatPagesUseAndNothingDangerous) {
    auto table = app::page_permissions();
    // What the shell and its start-at-login and updater plugins serve.
    EXPECT_EQ(table.size(), 29u);
    struct Case {
        const char* operation;
        bool allowed;
    };
    const Case cases[] = {
        {"process.restart", true},         {"process.exit", false},
        {"window.set_title", false},       {"window.set_position", true},
        {"window.start_dragging", true},   {"window.set_size", true},
        {"autostart.enable", true},        {"autostart.is_enabled", true},
        {"autostart.disable", true},       {"updater.check", true},
        {"updater.download", true},        {"updater.install", true},
        {"shortcut.register_all", false},  {"shortcut.unregister_all", false},
        {"shortcut.register", false},      {"opener.open_url", false},
        {"dialog.message", false},         {"window.create", false},
        {"webview.create_webview", false}, {"window.set_decorations", false},
        {"window.set_icon", false},        {"window.label", true},
    };
    for (const auto& c : cases) {
        // The answer must not depend on the window: 22 operations times 4 labels give 88 checks,
        // including a numbered label.
        for (const char* window : {"overlay", "toolbar", "settings", "pin-3"}) {
            EXPECT_EQ(shell::is_allowed(table, c.operation, window), c.allowed)
                << c.operation << " on " << window;
        }
    }
}

TEST(Permissions, DisagreementWithTheServedOperationsIsNamed) {
    const std::vector<shell::Permission> table = {{"window.show", "*"}, {"updater.check", "*"}};
    struct Case {
        std::vector<std::string> served;
        std::vector<std::string> mismatches;
    };
    // The lists are compared in order: grants that nothing serves come first, in table order,
    // followed by served operations without a grant. Two empty sides of that comparison mean
    // agreement.
    const Case cases[] = {
        {{"window.show", "updater.check"}, {}},
        {{"window.show"}, {"updater.check is granted but nothing serves it"}},
        {{"window.show", "updater.check", "process.exit"},
         {"process.exit is served but never granted"}},
        {{"process.exit"},
         {"window.show is granted but nothing serves it",
          "updater.check is granted but nothing serves it",
          "process.exit is served but never granted"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shell::permission_mismatches(table, c.served), c.mismatches);
    }
}

TEST(BuilderDeathTest, HandingOverOneStateTypeTwiceIsFatal) {
    struct Example {};
    shell::Builder builder;
    builder.manage(std::make_shared<Example>());
    // The two objects are distinct, so it is the repeated type that is fatal, not a repeated
    // pointer. The text is matched against what the dying process writes to standard error.
    EXPECT_DEATH(builder.manage(std::make_shared<Example>()), "already managed");
}
