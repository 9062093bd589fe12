/*
 * Runs config::sync_autostart against a fake login registration and checks how the stored setting
 * and the registration are brought together, also when changes are refused or queries fail. Each
 * table row seeds the setting and the fake, syncs once, then compares the calls made, both end
 * states, the saved file and the log. XDG_CONFIG_HOME points into a temporary directory, so a save
 * lands there and not in the user's own configuration.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/autostart.hpp"
#include "config/state.hpp"
#include "log_capture.hpp"
#include "scoped_env.hpp"
#include "shell/fake/fake_app.hpp"
#include "shell/fake/fake_autostart.hpp"

namespace fs = std::filesystem;

namespace {

// The login registration kept in step with the setting: each case starts from the
// stored autoStart and the registration's state, as the setup hook or a save finds them.
TEST(SyncAutostart, TheSettingWinsWhenItCanAndOtherwiseFollowsTheSession) {
    // One row of the table: the fields up to answers are inputs, those after it expected results.
    // Rows are initialised by position, so inserting or moving a field shifts the values of the
    // rows; absent_lines comes last with a default because some rows leave it out.
    struct Case {
        const char* name;
        bool wanted;
        bool portable = false;
        bool registered = false;
        bool refuse_changes = false;
        // Used up in order, one for each query. Rows with an empty list expect what the registered
        // flag says.
        std::vector<std::optional<bool>> answers;  // scripted queries; none = failure
        // Compared in full and in order. The second is_enabled appears just in the rows where a
        // change was refused, as the sync then asks again what really holds.
        std::vector<std::string> calls;
        // What the fake holds at the end, which can differ from what its queries said: in the last
        // row the session answers off while the entry is still there.
        bool registered_after;
        // When a refused change is followed by a failed query, the session counts as the opposite
        // of the wanted state: wanted true ends as false, and wanted false ends as true.
        bool setting_after;
        // True exactly in the rows where setting_after differs from wanted.
        bool saved;
        std::vector<std::string> lines;
        std::vector<std::string> absent_lines = {};
    };
    // Just the start of the divergence message, so that its absence is checked whichever values
    // the line would carry.
    const std::string diverged = "Autostart preference ";
    const Case cases[] = {
        {"portable copies leave an installed copy's entry alone",
         true,
         true,
         true,
         false,
         {},
         {},
         true,
         true,
         false,
         {"INFO quillora_lib::config: Portable mode: skipping autostart sync"}},
        {"on and no entry: one is made",
         true,
         false,
         false,
         false,
         {},
         {"is_enabled", "enable"},
         true,
         true,
         false,
         {},
         {diverged, "Failed"}},
        {"on and an entry: nothing happens",
         true,
         false,
         true,
         false,
         {},
         {"is_enabled"},
         true,
         true,
         false,
         {},
         {diverged, "Failed"}},
        {"off and an entry: it goes",
         false,
         false,
         true,
         false,
         {},
         {"is_enabled", "disable"},
         false,
         false,
         false,
         {},
         {diverged}},
        {"a failed first query counts as off",
         true,
         false,
         true,
         false,
         {std::nullopt},
         {"is_enabled", "enable"},
         true,
         true,
         false,
         {},
         {diverged}},
        {"enabling fails and the session says off: the setting follows",
         true,
         false,
         false,
         true,
         {},
         {"is_enabled", "enable", "is_enabled"},
         false,
         false,
         true,
         {"WARN quillora_lib::config: Failed to enable autostart: change refused",
          "INFO quillora_lib::config: Autostart preference true diverged from OS state false; "
          "updating config"}},
        {"enabling fails and the second query fails too: off",
         true,
         false,
         false,
         true,
         {false, std::nullopt},
         {"is_enabled", "enable", "is_enabled"},
         false,
         false,
         true,
         {"Failed to enable autostart: change refused",
          "Autostart preference true diverged from OS state false"}},
        {"disabling fails and the query fails too: counted as on",
         false,
         false,
         true,
         true,
         {true, std::nullopt},
         {"is_enabled", "disable", "is_enabled"},
         true,
         true,
         true,
         {"WARN quillora_lib::config: Failed to disable autostart: change refused",
          "INFO quillora_lib::config: Autostart preference false diverged from OS state true; "
          "updating config"}},
        {"disabling fails but the session says off after all",
         false,
         false,
         true,
         true,
         {true, false},
         {"is_enabled", "disable", "is_enabled"},
         true,
         false,
         false,
         {"Failed to disable autostart"},
         {diverged}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared first and so destroyed last, since the environment override and the log capture
        // below point into it.
        TempDir dir;
        ScopedEnv config_home("XDG_CONFIG_HOME", (dir / "config").string());
        LogCapture log(dir / "logs");
        shell::fake::FakeApp app;
        config::AppState state;
        base::lock_or_recover(state.config)->general.auto_start = c.wanted;
        shell::fake::FakeAutostart autostart;
        autostart.registered = c.registered;
        autostart.refuse_changes = c.refuse_changes;
        autostart.answers.assign(c.answers.begin(), c.answers.end());

        config::sync_autostart(app, autostart, state, c.wanted, c.portable);

        EXPECT_EQ(autostart.calls, c.calls);
        EXPECT_EQ(autostart.registered, c.registered_after);
        EXPECT_EQ(base::lock_or_recover(state.config)->general.auto_start, c.setting_after);
        fs::path file = dir / "config/com.quillora.app/config.json";
        // Nothing in the test creates this file, so its presence alone shows that the sync saved.
        EXPECT_EQ(fs::exists(file), c.saved);
        if (c.saved) {
            std::string expected =
                std::string("\"autoStart\": ") + (c.setting_after ? "true" : "false");
            EXPECT_NE(slurp(file).find(expected), std::string::npos) << slurp(file);
        }
        for (const auto& line : c.lines) EXPECT_TRUE(log.contains(line)) << line;
        for (const auto& line : c.absent_lines) EXPECT_FALSE(log.contains(line)) << line;
    }
}

TEST(SyncAutostart, ASettingAlreadyEqualToTheSessionIsNotSavedAgain) {
    TempDir dir;
    ScopedEnv config_home("XDG_CONFIG_HOME", (dir / "config").string());
    LogCapture log(dir / "logs");
    shell::fake::FakeApp app;
    config::AppState state;
    // A save in between already stored what the session says.
    base::lock_or_recover(state.config)->general.auto_start = false;
    shell::fake::FakeAutostart autostart;
    autostart.refuse_changes = true;

    // Wanted is passed as true while the stored setting is already false. The refused change
    // leaves the session off, which equals the stored value, so there is nothing to update: no
    // divergence line and no file.
    config::sync_autostart(app, autostart, state, true, false);

    EXPECT_TRUE(log.contains("Failed to enable autostart"));
    EXPECT_FALSE(log.contains("diverged"));
    EXPECT_FALSE(fs::exists(dir / "config/com.quillora.app/config.json"));
}

}  // namespace
