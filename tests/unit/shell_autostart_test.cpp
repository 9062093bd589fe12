/*
 * Checks turning autostart on and off through desktop entry files in a user folder and a system
 * folder, both inside a temporary root. The state lives in those files, so a test can write an
 * entry by hand and ask a new object about it. Disabling removes the user's entry, or writes a
 * hiding one when a system entry would still start the program.
 */
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "log_capture.hpp"
#include "shell/autostart.hpp"

namespace fs = std::filesystem;

namespace {

class XdgAutostartTest : public ::testing::Test {
  protected:
    // The default path holds a space, so the Exec value must be quoted for an entry to match.
    shell::XdgAutostart facility(const fs::path& executable = "/opt/My Tools/quillora") {
        return shell::XdgAutostart(
            {"com.quillora.app", "Quillora", executable, root / "user", {root / "system"}});
    }
    fs::path user_entry() const { return root / "user/com.quillora.app.desktop"; }
    fs::path system_entry() const { return root / "system/com.quillora.app.desktop"; }
    void write(const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }

    TempDir root;
};

TEST_F(XdgAutostartTest, EnableWritesAnEntryThatRunsThisProgramAndDisableRemovesIt) {
    auto autostart = facility();
    // Compared with false, not wrapped in EXPECT_FALSE: the failure test below uses that form
    // where it wants an error instead of an answer.
    EXPECT_EQ(autostart.is_enabled(), false);
    ASSERT_TRUE(autostart.enable());
    EXPECT_EQ(slurp(user_entry()),
              "[Desktop Entry]\nType=Application\nName=Quillora\n"
              "Exec=\"/opt/My Tools/quillora\"\nIcon=com.quillora.app\nTerminal=false\n"
              "X-GNOME-Autostart-enabled=true\n");
    EXPECT_EQ(autostart.is_enabled(), true);
    // The temporary sibling must not stay behind once the entry is in place.
    EXPECT_FALSE(fs::exists(root / "user/com.quillora.app.desktop.tmp"));

    ASSERT_TRUE(autostart.disable());
    EXPECT_FALSE(fs::exists(user_entry()));
    EXPECT_EQ(autostart.is_enabled(), false);
    EXPECT_TRUE(autostart.disable()) << "disabling twice is fine";
}

TEST_F(XdgAutostartTest, AnEntryCountsOnlyWhenItWouldStartThisProgram) {
    struct Case {
        const char* entry;
        bool enabled;
    };
    // Extra arguments after the program do not matter. Another program path, an unclosed quote, a
    // missing Exec, the wrong group, Hidden=true or the GNOME switch set to false each make the
    // entry not count.
    const Case cases[] = {
        {"[Desktop Entry]\nExec=\"/opt/My Tools/quillora\"\n", true},
        {"[Desktop Entry]\nExec=\"/opt/My Tools/quillora\" --flag %U\n", true},
        {"[Desktop Entry]\nExec=\"/opt/My Tools/quillora\"\nHidden=true\n", false},
        {"[Desktop Entry]\nExec=\"/opt/My Tools/quillora\"\nX-GNOME-Autostart-enabled=false\n",
         false},
        {"[Desktop Entry]\nExec=/usr/bin/quillora\n", false},  // an older copy elsewhere
        {"[Desktop Entry]\nExec=\"/opt/My Tools/quillora\n", false},
        {"[Desktop Entry]\nName=Quillora\n", false},
        {"[Other]\nExec=\"/opt/My Tools/quillora\"\n", false},
    };
    for (const auto& c : cases) {
        write(user_entry(), c.entry);
        EXPECT_EQ(facility().is_enabled(), c.enabled) << c.entry;
    }
}

TEST_F(XdgAutostartTest, ASystemWideEntryCountsAndIsMaskedWhenDisabled) {
    write(system_entry(), "[Desktop Entry]\nType=Application\nName=Q\nExec=/usr/bin/q\n");
    auto autostart = facility("/usr/bin/q");
    EXPECT_EQ(autostart.is_enabled(), true);

    ASSERT_TRUE(autostart.disable());
    // A user entry takes the place of a system entry with the same file name, and Hidden=true
    // makes sessions treat it as absent. Just deleting the user's file would let the system entry
    // start the program again.
    std::string masked = slurp(user_entry());
    EXPECT_NE(masked.find("\nHidden=true\n"), std::string::npos) << masked;
    EXPECT_EQ(autostart.is_enabled(), false);
    EXPECT_TRUE(fs::exists(system_entry())) << "the system's file is never touched";

    ASSERT_TRUE(autostart.enable());
    EXPECT_EQ(slurp(user_entry()).find("Hidden"), std::string::npos);
    EXPECT_EQ(autostart.is_enabled(), true);
}

TEST_F(XdgAutostartTest, FailuresCarryAText) {
    // A plain file at the folder's path makes creating the folder fail.
    write(root / "user", "a file where the folder should be");
    auto enabled = facility().enable();
    ASSERT_FALSE(enabled);
    EXPECT_NE(enabled.error().display().find("cannot create " + (root / "user").string()),
              std::string::npos)
        << enabled.error().display();
    EXPECT_FALSE(facility().is_enabled()) << "an entry that cannot be read is an error";

    fs::remove(root / "user");
    fs::create_directories(user_entry());  // a folder in the entry's place
    EXPECT_FALSE(facility().is_enabled());
    // The folder in the entry's place is empty, so a call like fs::remove would delete it and
    // succeed; disable has to fail instead.
    auto disabled = facility().disable();
    ASSERT_FALSE(disabled);
    EXPECT_NE(disabled.error().display().find("cannot remove"), std::string::npos);

    auto nowhere = shell::XdgAutostart({"com.quillora.app", "Quillora", "", root / "u", {}});
    EXPECT_FALSE(nowhere.enable()) << "no program path, no entry";
    EXPECT_FALSE(fs::exists(root / "u/com.quillora.app.desktop"));
}

}  // namespace
