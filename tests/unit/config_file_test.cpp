/*
 * Exercises loading, recovery, migration and saving of the configuration on real files in a
 * temporary folder, comparing the returned settings, the files left on disk and the log lines.
 * Many tests write a primary file, a backup or legacy files, call start() and then inspect the
 * disk; others go straight to save_config or to the path builders. FaultyOps makes chosen file
 * operations fail to show what survives. At start-up the rule is that content which cannot be read
 * is moved aside or left in place, and the settings then come from the backup, a legacy file or
 * the defaults.
 */
#include <fstream>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "config/file.hpp"
#include "config/reader.hpp"
#include "log_capture.hpp"

namespace fs = std::filesystem;

namespace {

// Creates missing parent folders and writes in binary mode, so that later comparisons with slurp
// see the same bytes. The stream is a temporary that closes at the end of its statement, so the
// content is on disk before the next step reads it.
void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The screenshot shortcut doubles as a marker: giving each file its own value, such as Alt+Q for
// the backup, lets a test tell which file the settings came from. The value is pasted in without
// escaping. Passing version 1 sends the text through migration.
std::string valid(const std::string& screenshot, int version = 2) {
    return R"({"configVersion":)" + std::to_string(version) +
           R"(,"shortcuts":{"toggleDrawing":"Ctrl+Shift+D","clearDrawing":"Ctrl+Shift+C","screenshot":")" +
           screenshot + R"("}})";
}

// Real file operations, with chosen ones made to fail.
class FaultyOps : public base::FileOps {
  public:
    // Looked up at each call, so a test can fill it after constructing the object. Names other
    // than these three change nothing.
    std::set<std::string> failing;  // "rename", "rename_noreplace", "write"
    base::FileOps& real = base::real_file_ops();

    base::EntryKind entry_kind(const fs::path& p) override { return real.entry_kind(p); }
    base::EntryKind target_kind(const fs::path& p) override { return real.target_kind(p); }
    std::optional<fs::path> read_symlink(const fs::path& p) override {
        return real.read_symlink(p);
    }
    std::optional<fs::file_time_type> modified_time(const fs::path& p) override {
        return real.modified_time(p);
    }
    std::optional<std::uintmax_t> file_size(const fs::path& p) override {
        return real.file_size(p);
    }
    base::Result<std::string, base::ReadFailure> read_file(const fs::path& p,
                                                           std::size_t max) override {
        return real.read_file(p, max);
    }
    std::error_code write_file_synced(const fs::path& p, std::string_view b) override {
        // Returns before the real operation runs, so a simulated full disk leaves no partly
        // written file behind.
        if (failing.count("write")) return std::make_error_code(std::errc::no_space_on_device);
        return real.write_file_synced(p, b);
    }
    std::error_code append_file(const fs::path& p, std::string_view b) override {
        return real.append_file(p, b);
    }
    std::error_code rename(const fs::path& a, const fs::path& b) override {
        if (failing.count("rename")) return std::make_error_code(std::errc::permission_denied);
        return real.rename(a, b);
    }
    std::error_code rename_noreplace(const fs::path& a, const fs::path& b) override {
        // Kept apart from the plain rename because the two serve different steps: setting a broken
        // file aside needs this one, while replacing the configuration during a save needs the
        // other.
        if (failing.count("rename_noreplace")) {
            return std::make_error_code(std::errc::permission_denied);
        }
        return real.rename_noreplace(a, b);
    }
    std::error_code remove(const fs::path& p) override { return real.remove(p); }
    std::error_code create_directories(const fs::path& p) override {
        return real.create_directories(p);
    }
    std::error_code sync_directory(const fs::path& p) override { return real.sync_directory(p); }
};

// Members are initialised in the order they are declared, so dir has to stay first: the log and
// the paths are built from it, and it has to outlive them. The configuration folder itself does
// not exist until start() or write() makes it.
class ConfigFile : public ::testing::Test {
  protected:
    TempDir dir;
    LogCapture log{dir / "logs"};
    fs::path folder = dir / "config";
    fs::path primary = folder / "config.json";
    fs::path backup = folder / "config.json.bak";

    // Acts as one launch of the program. The fixed time ends up in the names of files set aside,
    // which makes them predictable: config.corrupt-1700000000.json. The candidates are the legacy
    // files that may be migrated, none by default.
    config::AppConfig start(std::vector<fs::path> candidates = {},
                            base::FileOps& ops = base::real_file_ops()) {
        fs::create_directories(folder);
        return config::load_startup_config({primary, std::move(candidates), 1700000000}, ops);
    }
    // Matches on the middle of the name, so numbered variants such as
    // config.corrupt-1700000000-1.json are found too. The folder must exist, since
    // directory_iterator throws otherwise.
    std::vector<fs::path> set_aside_files() {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.path().filename().string().find(".corrupt-") != std::string::npos) {
                found.push_back(entry.path());
            }
        }
        return found;
    }
    // The spaces around the level keep a message that merely contains those letters inside a
    // longer word from matching.
    bool nothing_above_warn() { return log.text().find(" ERROR ") == std::string::npos; }
};

TEST_F(ConfigFile, NothingOnDiskGivesDefaultsAndWritesNothing) {
    auto config = start();
    EXPECT_EQ(config, config::startup_config());
    EXPECT_TRUE(log.contains("INFO quillora_lib::config: No config file found, using defaults"));
    EXPECT_FALSE(fs::exists(primary));
    // The log is written beside this folder and not in it, so even a stray temporary file from the
    // load would show up here.
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(ConfigFile, OldVersionsMigrateInMemoryOnly) {
    struct Case {
        std::string text;
        std::string screenshot;
        std::string log_line;  // empty: no migration line
    };
    // Below version 2 the exact texts Ctrl+Shift+A and Command+Shift+A turn into Alt+S. The
    // lower-case spelling is kept as it is, and so is the same shortcut in a file already at
    // version 2. A file without configVersion counts as version 0.
    const Case cases[] = {
        {valid("Ctrl+Shift+A", 1), "Alt+S", "Migrating config from version 1 to 2"},
        {R"({"shortcuts":{"toggleDrawing":"a","clearDrawing":"b","screenshot":"Command+Shift+A"}})",
         "Alt+S", "Migrating config from version 0 to 2"},
        {valid("ctrl+shift+a", 1), "ctrl+shift+a", "Migrating config from version 1 to 2"},
        {valid("Ctrl+Shift+A", 2), "Ctrl+Shift+A", ""},
    };
    for (const auto& c : cases) {
        write(primary, c.text);
        auto config = start();
        EXPECT_EQ(config.shortcuts.screenshot, c.screenshot);
        EXPECT_EQ(config.config_version, 2u);
        if (!c.log_line.empty()) {
            EXPECT_TRUE(log.contains(c.log_line)) << c.text;
        }
        EXPECT_EQ(slurp(primary), c.text) << "the file on disk is not rewritten";
    }
    EXPECT_TRUE(log.contains("Loaded config from " + primary.string()));
}

TEST_F(ConfigFile, PenetrationShortcutIsRewrittenAtEveryVersion) {
    write(
        primary,
        R"({"configVersion":7,"shortcuts":{"toggleDrawing":"a","clearDrawing":"b","togglePenetration":"Ctrl+Shift+P"}})");
    // Version 7 is beyond the current 2, so no migration runs and the number is kept, yet the
    // shortcut still changes from Ctrl+Shift+P to Ctrl+Shift+X. The rewrite therefore cannot hang
    // on the version steps.
    auto config = start();
    EXPECT_EQ(config.shortcuts.toggle_penetration, "Ctrl+Shift+X");
    EXPECT_EQ(config.config_version, 7u);
    EXPECT_FALSE(log.contains("Migrating"));
}

TEST_F(ConfigFile, BrokenConfigIsSetAsideAndTheBackupRecovered) {
    // The second comma is the 21st character of the line, in the place of a key. The position in
    // the logged reason below depends on this exact text, spaces included.
    const std::string broken = "{\"configVersion\": 2,,}";
    write(primary, broken);
    write(backup, valid("Alt+Q"));
    auto config = start();
    EXPECT_EQ(config.shortcuts.screenshot, "Alt+Q");
    fs::path aside = folder / "config.corrupt-1700000000.json";
    EXPECT_EQ(slurp(aside), broken);
    EXPECT_TRUE(
        log.contains("WARN quillora_lib::config: Config file " + primary.string() +
                     " is invalid (key must be a string at line 1 column 21), trying backup"));
    EXPECT_TRUE(
        log.contains("WARN quillora_lib::config: Preserved corrupted config as " + aside.string()));
    EXPECT_TRUE(
        log.contains("WARN quillora_lib::config: Recovered config from backup " + backup.string()));
    // The recovery writes the primary anew from the loaded settings, so it is parsed here and not
    // compared with the backup's shorter text.
    auto saved = config::parse_app_config(slurp(primary));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->shortcuts.screenshot, "Alt+Q");
    EXPECT_EQ(slurp(backup), valid("Alt+Q")) << "no configuration file existed to back up";
    EXPECT_TRUE(nothing_above_warn());
}

TEST_F(ConfigFile, AnEarlierSetAsideFileIsNeverOverwritten) {
    fs::path earlier = folder / "config.corrupt-1700000000.json";
    write(earlier, "first broken file");
    write(primary, "second broken file");
    start();
    EXPECT_EQ(slurp(earlier), "first broken file");
    // Both broken files carry the same time, so the plain name is already taken and the second one
    // gets the counter -1.
    EXPECT_EQ(slurp(folder / "config.corrupt-1700000000-1.json"), "second broken file");
}

TEST_F(ConfigFile, ABrokenConfigThatCannotBeSetAsideIsKept) {
    FaultyOps ops;
    // Plain renames and writes still work here, so a recovery save would go through if it were
    // tried. The primary survives because that save is skipped once the file could not be moved
    // away.
    ops.failing = {"rename_noreplace"};
    write(primary, "not json");
    write(backup, valid("Alt+Q"));
    auto config = start({}, ops);
    EXPECT_EQ(config.shortcuts.screenshot, "Alt+Q");
    EXPECT_EQ(slurp(primary), "not json") << "the recovery must not replace the user's file";
    EXPECT_FALSE(log.contains("Preserved corrupted config"));
}

TEST_F(ConfigFile, BadInputIsSetAsideNeverDeleted) {
    struct Case {
        const char* name;
        std::string text;
        bool invalid_line;  // a reading error is logged
    };
    // One bad field or a repeated key rejects the whole file, with no attempt to keep the rest,
    // and an empty file is treated as broken and not as missing.
    const Case cases[] = {
        {"not json", "hello", true},
        {"wrong type", R"({"general":{"autoStart":"yes"}})", true},
        {"duplicate key", R"({"configVersion":2,"configVersion":2})", true},
        {"trailing comma", R"({"configVersion":2,})", true},
        {"empty", "", true},
        {"not utf-8", "{\"shortcuts\":{\"toggleDrawing\":\"\xFF\"}}", true},
    };
    // Raised before each load, so the rows get their own set-aside names, beginning with
    // 1700000001.
    std::uint64_t now = 1700000000;
    std::size_t invalid_lines = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write(primary, c.text);
        auto config = config::load_startup_config({primary, {}, ++now}, base::real_file_ops());
        EXPECT_EQ(config, config::startup_config());
        fs::path aside = config::set_aside_path(primary, now);
        EXPECT_EQ(slurp(aside), c.text);
        EXPECT_FALSE(fs::exists(primary));
        std::string invalid = "Config file " + primary.string() + " is invalid";
        std::size_t lines = 0;
        std::string text = log.text();
        for (auto pos = text.find(invalid); pos != std::string::npos;
             pos = text.find(invalid, pos + 1)) {
            ++lines;
        }
        // The log keeps growing across the rows, so the running count is carried along and each
        // row may add just one line: after the third row it stands at 3.
        EXPECT_EQ(lines, invalid_lines + (c.invalid_line ? 1 : 0));
        invalid_lines = lines;
    }
    // One file for each row proves that no set-aside file replaced another.
    EXPECT_EQ(set_aside_files().size(), std::size(cases));
    EXPECT_TRUE(log.contains("Config file " + primary.string() +
                             " is invalid (the file is not valid UTF-8), trying backup"));
    EXPECT_TRUE(nothing_above_warn());
}

TEST_F(ConfigFile, APortableCopyTakesOverTheInstalledSettings) {
    fs::path installed = dir / "xdg/com.quillora.app/config.json";
    write(installed, valid("Alt+7"));
    config::LegacySources sources;
    // With nothing but this root given, the candidates are the two application folders below it,
    // and the installed file sits in the first.
    sources.config_home = dir / "xdg";
    auto config = start(config::legacy_config_candidates(sources));
    EXPECT_EQ(config.shortcuts.screenshot, "Alt+7");
    EXPECT_TRUE(log.contains("Migrated config from " + installed.string()));
    EXPECT_TRUE(fs::exists(primary));
}

TEST_F(ConfigFile, AnOversizedFileIsInvalidWithoutBeingRead) {
    fs::create_directories(folder);
    { std::ofstream(primary) << "{"; }
    // Stretches the one-character file to 16777217 bytes, one more than the limit named in the log
    // line, without the test having to write that much.
    fs::resize_file(primary, config::kMaxConfigFileBytes + 1);
    start();
    EXPECT_TRUE(log.contains("Config file " + primary.string() +
                             " is invalid (file is larger than 16777216 bytes), trying backup"));
    // Too large to read still means set aside, just like content that fails to parse.
    EXPECT_EQ(set_aside_files().size(), 1u);
}

TEST_F(ConfigFile, AFolderNamedConfigJsonStaysWhereItIs) {
    fs::create_directories(primary);
    write(backup, valid("Alt+Q"));
    auto config = start();
    EXPECT_EQ(config.shortcuts.screenshot, "Alt+Q");
    // A directory at the configuration path is neither moved away nor replaced, although the
    // settings come from the backup.
    EXPECT_TRUE(fs::is_directory(primary));
    EXPECT_TRUE(set_aside_files().empty());
}

TEST_F(ConfigFile, TheNewestLegacyFileIsMigrated) {
    fs::path older = dir / "old/a/config.json";
    fs::path newer = dir / "old/b/config.json";
    write(older, valid("Alt+1"));
    write(newer, valid("Alt+2"));
    // Two files written right after each other could end up with equal times, so the older one is
    // pushed back by two hours to make the choice certain.
    fs::last_write_time(older, fs::file_time_type::clock::now() - std::chrono::hours(2));
    // The older file comes first in the list, which shows that the modification time decides and
    // not the position. A missing candidate and the primary itself do no harm in the list.
    auto config = start({older, dir / "missing/config.json", newer, primary});
    EXPECT_EQ(config.shortcuts.screenshot, "Alt+2");
    EXPECT_TRUE(log.contains("INFO quillora_lib::config: Migrated config from " + newer.string()));
    EXPECT_TRUE(fs::exists(primary));
    EXPECT_EQ(slurp(newer), valid("Alt+2")) << "the legacy file is left alone";

    write(newer, "{broken");
    // The first start created the primary, and it would be loaded directly if it stayed. Once it
    // is gone, the newer candidate is tried, found broken, and the older one is used.
    fs::remove(primary);
    auto second = start({older, newer});
    EXPECT_EQ(second.shortcuts.screenshot, "Alt+1");
    EXPECT_TRUE(log.contains("Config file " + newer.string() + " is invalid"));
}

TEST(ConfigLegacy, CandidatesAreBuiltInOrderWithoutRepeats) {
    TempDir dir;
    fs::create_directories(dir / "local/Packages/Quillora_x1");
    fs::create_directories(dir / "local/Packages/Other_x1");
    config::LegacySources sources;
    sources.executable = dir / "bin/quillora";
    sources.appdata = (dir / "roam").string();
    sources.localappdata = (dir / "local").string();
    sources.config_home = dir / "xdg";
    auto list = config::legacy_config_candidates(sources);
    // The order is the executable's data folder, then appdata, localappdata and config_home, then
    // the package folders. Within each root com.quillora.app precedes com.quillon.app, and the
    // package named Other_x1 adds nothing.
    std::vector<fs::path> expected = {
        dir / "bin/data/config.json",
        dir / "roam/com.quillora.app/config.json",
        dir / "roam/com.quillon.app/config.json",
        dir / "local/com.quillora.app/config.json",
        dir / "local/com.quillon.app/config.json",
        dir / "xdg/com.quillora.app/config.json",
        dir / "xdg/com.quillon.app/config.json",
        dir / "local/Packages/Quillora_x1/LocalCache/Roaming/com.quillora.app/config.json",
        dir / "local/Packages/Quillora_x1/LocalCache/Roaming/com.quillon.app/config.json",
        dir / "local/Packages/Quillora_x1/LocalCache/Local/com.quillora.app/config.json",
        dir / "local/Packages/Quillora_x1/LocalCache/Local/com.quillon.app/config.json",
    };
    EXPECT_EQ(list, expected);
    sources.localappdata = sources.appdata;
    // With both roots equal, the two localappdata paths repeat the appdata ones and are dropped,
    // and the four package paths go because that root has no Packages folder: 11 - 2 - 4 = 5.
    EXPECT_EQ(config::legacy_config_candidates(sources).size(), 5u);
    EXPECT_EQ(config::legacy_config_candidates({}).size(), 0u);
}

TEST_F(ConfigFile, SaveKeepsTheBackupAtTheLastContentThatParsed) {
    fs::create_directories(folder);
    write(primary, valid("Alt+1"));
    config::AppConfig next = config::startup_config();
    ASSERT_TRUE(config::save_config(primary, next));
    EXPECT_EQ(slurp(backup), valid("Alt+1"));
    auto written = config::parse_app_config(slurp(primary));
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, next);

    write(primary, "{broken");
    ASSERT_TRUE(config::save_config(primary, next));
    // The second save replaced a primary that did not parse, so that text was not copied over the
    // backup, which still holds the content from before the first save.
    EXPECT_EQ(slurp(backup), valid("Alt+1"));
    EXPECT_FALSE(fs::exists(folder / "config.json.tmp"));
}

TEST_F(ConfigFile, AFailedSaveReportsItselfAndKeepsTheOldFile) {
    write(primary, valid("Alt+1"));
    // The steps fail one at a time with a fresh FaultyOps: either the new content cannot be
    // written, or it is written and cannot be moved into place. The old file has to survive both.
    for (const char* step : {"rename", "write"}) {
        FaultyOps ops;
        ops.failing = {step};
        auto saved = config::save_config(primary, config::startup_config(), ops);
        ASSERT_FALSE(saved) << step;
        // rfind with position 0 matches at the very start or not at all, so this is a prefix check
        // that leaves the system's own error text after the colon open.
        EXPECT_EQ(saved.error().display().rfind(
                      "Failed to write config to " + primary.string() + ": ", 0),
                  0u)
            << saved.error().display();
        EXPECT_EQ(slurp(primary), valid("Alt+1"));
    }
}

TEST_F(ConfigFile, ALinkedConfigIsReadAndWrittenThroughTheLink) {
    fs::path target = dir / "dotfiles/quillora.json";
    write(target, valid("Alt+L"));
    fs::create_directories(folder);
    fs::create_symlink(target, primary);
    auto config = start();
    EXPECT_EQ(config.shortcuts.screenshot, "Alt+L");
    config.shortcuts.screenshot = "Alt+M";
    ASSERT_TRUE(config::save_config(primary, config));
    // Renaming a new file onto the link would replace the link with an ordinary file and leave the
    // target stale, so the save has to work at the link's target.
    EXPECT_TRUE(fs::is_symlink(primary));
    EXPECT_EQ(config::parse_app_config(slurp(target))->shortcuts.screenshot, "Alt+M");
    EXPECT_FALSE(fs::exists(dir / "dotfiles/quillora.json.tmp"));
}

TEST_F(ConfigFile, ALinkToABrokenFileIsNeitherMovedNorOverwritten) {
    fs::path target = dir / "dotfiles/quillora.json";
    write(target, "{broken");
    fs::create_directories(folder);
    fs::create_symlink(target, primary);
    write(backup, valid("Alt+Q"));
    auto config = start();
    EXPECT_EQ(config.shortcuts.screenshot, "Alt+Q");
    EXPECT_TRUE(fs::is_symlink(primary));
    // The link leads to a file outside the configuration folder, so recovery does not write
    // through it; the backup's settings are used while both files stay as they were.
    EXPECT_EQ(slurp(target), "{broken");
}

// A portable root wins over the config home and yields its data subfolder without the identifier.
// Without one, the identifier is appended to the config home, and with neither there is no folder
// at all.
TEST(ConfigPaths, FolderByMode) {
    EXPECT_EQ(config::config_dir(fs::path("/opt/q"), fs::path("/h/.config"), "com.quillora.app"),
              fs::path("/opt/q/data"));
    EXPECT_EQ(config::config_dir(std::nullopt, fs::path("/h/.config"), "com.quillora.app"),
              fs::path("/h/.config/com.quillora.app"));
    EXPECT_FALSE(config::config_dir(std::nullopt, std::nullopt, "com.quillora.app"));
}

}  // namespace
