/*
 * Exercises how the configured shortcut texts become global key bindings and how key events reach
 * their actions. Each test puts shortcuts into the harness's configuration, runs the registration,
 * then reads the outcome from the fake key registry and, in several tests, from the captured log.
 * The configuration must be set before registering, since that call reads it. Other tests cover a
 * refused combination, texts that do not parse, and the release of all bindings.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "app/global_shortcuts.hpp"
#include "lifecycle_harness.hpp"
#include "log_capture.hpp"

namespace {

// The search resumes one character after each hit, so overlapping matches count: "aa" occurs twice
// in "aaa".
std::size_t count(const std::string& text, const std::string& needle) {
    std::size_t found = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
        ++found;
    }
    return found;
}

// The lock is a temporary that ends with the statement, so it is no longer held when the
// registration runs.
void set_shortcuts(LifecycleHarness& h, config::Shortcuts shortcuts) {
    base::lock_or_recover(h.state->config)->shortcuts = std::move(shortcuts);
}

TEST(GlobalShortcuts, EveryBindingRegistersAndEachButClearDrawingIsLogged) {
    // Declared before the log capture, so it is destroyed after it and the folder outlives the log
    // kept there.
    TempDir dir;
    LogCapture log(dir.path());
    LifecycleHarness h;
    auto shortcuts = config::default_shortcuts();
    // An empty text means no binding, which leaves five of the six shortcuts to register.
    shortcuts.zoom = "";
    set_shortcuts(h, shortcuts);

    app::register_global_shortcuts(h.app);

    std::vector<std::string> held;
    for (const auto& [name, _] : h.keys->registered) held.push_back(name);
    EXPECT_EQ(held, (std::vector<std::string>{"Alt+D", "Alt+S", "Ctrl+Shift+C", "Ctrl+Shift+D",
                                              "Ctrl+Shift+X"}));
    std::string text = log.text();
    // One less than the five held combinations, because the clear-drawing binding registers
    // without a log line.
    EXPECT_EQ(count(text, "Registered "), 4u) << text;
    EXPECT_TRUE(
        log.contains("INFO quillora_lib::shortcuts: Registered toggle_drawing shortcut: "
                     "Ctrl+Shift+D"));
    EXPECT_TRUE(log.contains("Registered pin_from_clipboard shortcut: Alt+D"));
    EXPECT_FALSE(log.contains("clear_drawing"));
    EXPECT_FALSE(log.contains("zoom"));
}

TEST(GlobalShortcuts, ARefusedBindingWarnsAndTheOthersStillRegister) {
    TempDir dir;
    LogCapture log(dir.path());
    LifecycleHarness h;
    set_shortcuts(h, config::default_shortcuts());
    // Makes the fake registry refuse this one combination, as if another program owned it.
    h.keys->held_elsewhere.insert("Alt+S");

    app::register_global_shortcuts(h.app);

    EXPECT_TRUE(
        log.contains("WARN quillora_lib::shortcuts: Failed to register screenshot shortcut: "
                     "Shortcut error: the combination Alt+S is held by another program"))
        << log.text();
    // Six defaults less the refused one: a failure must not end the loop over the remaining
    // bindings.
    EXPECT_EQ(h.keys->registered.size(), 5u);
    EXPECT_TRUE(log.contains("Registered zoom shortcut: Alt+Shift+Z"));
}

TEST(GlobalShortcuts, RegistrationReplacesEverythingAndSkipsTextsThatDoNotParse) {
    TempDir dir;
    LogCapture log(dir.path());
    LifecycleHarness h;
    // Of the six texts only the first and fifth yield a binding; the fourth is unset and the other
    // three do not parse.
    config::Shortcuts shortcuts{"Ctrl+Shift+D", "Ctrl++", "Hyper+Q", "", "F9", "Esc+F1"};
    set_shortcuts(h, shortcuts);
    ASSERT_TRUE(h.keys->register_key(*platform::parse_accelerator("Escape"), {}));
    // Forgets the Escape registration made just above, so the recorded calls begin with the ones
    // under test.
    h.keys->calls.clear();

    app::register_global_shortcuts(h.app);

    // The overlay's own Esc goes with everything else; only parsable texts come back.
    EXPECT_EQ(h.keys->calls,
              (std::vector<std::string>{"unregister all", "register Ctrl+Shift+D", "register F9"}));
    // A text that does not parse is skipped silently, unlike a combination the system refuses.
    EXPECT_FALSE(log.contains("WARN")) << log.text();
}

TEST(GlobalShortcuts, PressesReachTheActionAndReleasesDoNothing) {
    LifecycleHarness h;
    set_shortcuts(h, config::default_shortcuts());
    app::register_global_shortcuts(h.app);

    // The press helper reports whether the combination is held, so this proves the release was
    // delivered and then ignored, not lost.
    ASSERT_TRUE(h.keys->press("Ctrl+Shift+D", platform::KeyState::Released));
    EXPECT_TRUE(h.recorded().empty());
    ASSERT_TRUE(h.keys->press("Ctrl+Shift+D"));
    EXPECT_EQ(h.recorded(), (std::vector<std::vector<std::string>>{
                                {"session", "toggle drawing requested", "global-shortcut"}}));
}

TEST(GlobalShortcuts, UnregisteringAllLeavesNothingHeld) {
    LifecycleHarness h;
    set_shortcuts(h, config::default_shortcuts());
    app::register_global_shortcuts(h.app);
    app::unregister_all_shortcuts(h.app);
    EXPECT_TRUE(h.keys->registered.empty());
    EXPECT_FALSE(h.keys->press("Alt+S"));
}

}  // namespace
