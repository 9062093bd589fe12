/*
 * Checks the writing and reading of program paths in desktop entries, both against fixed strings
 * and against GLib. A path goes through two layers, argument quoting and then string escaping, and
 * reading undoes them in the opposite order. The same list of hard paths is read back by both
 * parsers and, where GLib allows it, started through its launcher. A further test checks which
 * keys are taken from a file.
 */
#include <fstream>
#include <string>
#include <vector>

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "log_capture.hpp"
#include "shell/desktop_entry.hpp"

namespace fs = std::filesystem;
namespace de = shell::desktop_entry;

namespace {

// The Exec value as a file stores it for a program path.
std::string exec_line(const std::string& program) {
    // The order matters: the backslashes added by quoting must be escaped again for the file. A
    // quote in the path becomes \" after the first step and \\" after the second.
    return de::escape_string(de::quote_exec_argument(program)).value();
}

// The program path as GLib, which session managers use, reads it back: string
// escapes, then shell-style quoting, then "%%" as "%".
std::string glib_program(const std::string& line) {
    std::string file = "[Desktop Entry]\nExec=" + line + "\n";
    GKeyFile* keys = g_key_file_new();
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function returns a
    // string.
    EXPECT_TRUE(
        g_key_file_load_from_data(keys, file.data(), file.size(), G_KEY_FILE_NONE, nullptr));
    char* exec = g_key_file_get_string(keys, "Desktop Entry", "Exec", nullptr);
    g_key_file_free(keys);
    char** argv = nullptr;
    std::string program;
    // On failure argv stays null, which g_strfreev accepts, and the empty result makes the
    // caller's comparison fail.
    if (exec != nullptr && g_shell_parse_argv(exec, nullptr, &argv, nullptr)) {
        program = argv[0];
        // Erasing one sign and then stepping past the kept one treats the signs in pairs, so
        // "%%%%" becomes "%%" and not "%".
        for (std::size_t at = 0; (at = program.find("%%", at)) != std::string::npos; ++at) {
            program.erase(at, 1);
        }
    }
    g_strfreev(argv);
    g_free(exec);
    return program;
}

// Among them are blanks, both kinds of quotes, percent signs, backslashes, shell characters,
// non-ASCII letters and a tab.
const std::vector<std::string> kHardPaths = {
    "/opt/Quillora/quillora",   "/home/a b/Quillora App/quillora",    "/home/o'neil/\"q\"/quillora",
    "/srv/100%/%u/quillora",    "/srv/back\\slash\\\\/quillora",      "/srv/$HOME/`id`/quillora",
    "/home/用户/工具/quillora", "/srv/tab\there;&|<>*?#()~/quillora",
};

TEST(DesktopEntry, ExecArgumentsAreQuotedOnlyWhereTheFormatAsks) {
    struct Case {
        const char* program;
        const char* line;
    };
    // One backslash in the path ends up as four: quoting doubles it, escaping doubles it again. A
    // percent sign is doubled but does not force quotes, nor do non-ASCII letters; a single quote
    // forces them but is not escaped.
    const Case cases[] = {
        {"/opt/Quillora/quillora", "/opt/Quillora/quillora"},
        {"/home/用户/quillora", "/home/用户/quillora"},
        {"/srv/100%/quillora", "/srv/100%%/quillora"},
        {"/home/a b/quillora", "\"/home/a b/quillora\""},
        {"/a\"b/q", "\"/a\\\\\"b/q\""},
        {"/a\\b/q", "\"/a\\\\\\\\b/q\""},
        {"/a$b`c/q", "\"/a\\\\$b\\\\`c/q\""},
        {"/a'b/q", "\"/a'b/q\""},
        {"/a b%/q", "\"/a b%%/q\""},
    };
    for (const auto& c : cases) EXPECT_EQ(exec_line(c.program), c.line) << c.program;
    EXPECT_FALSE(de::escape_string("/a\x01/q")) << "control characters have no form";
}

TEST(DesktopEntry, HardPathsReadBackTheSameHereAndInGLib) {
    for (const auto& program : kHardPaths) {
        std::string line = exec_line(program);
        // Unescaping comes first, since splitting has to see the quoting as it was before it was
        // stored.
        auto ours = de::split_exec(de::unescape_string(line));
        ASSERT_TRUE(ours) << line;
        EXPECT_EQ(*ours, std::vector<std::string>{program}) << line;
        EXPECT_EQ(glib_program(line), program) << line;
    }
}

TEST(DesktopEntry, ExecSplittingFollowsTheQuotingRules) {
    struct Case {
        const char* exec;
        std::vector<std::string> arguments;
    };
    // The field code %U is dropped, "%%" gives one percent sign, blanks and tabs separate
    // arguments, and an empty pair of quotes still counts as an argument.
    const Case cases[] = {
        {"/usr/bin/q --x %U", {"/usr/bin/q", "--x"}},
        {"  /usr/bin/q\t\"a b\"  c", {"/usr/bin/q", "a b", "c"}},
        {"\"/a\\\"b\\\\c\\$d\\`e\"", {"/a\"b\\c$d`e"}},
        {"/usr/bin/q 100%%", {"/usr/bin/q", "100%"}},
        {"\"\"", {""}},
    };
    for (const auto& c : cases) {
        auto split = de::split_exec(c.exec);
        ASSERT_TRUE(split) << c.exec;
        EXPECT_EQ(*split, c.arguments) << c.exec;
    }
    EXPECT_FALSE(de::split_exec("\"/usr/bin/q")) << "an open quote";
}

TEST(DesktopEntry, OnlyTheMainGroupsPlainKeysAreRead) {
    // Exec stands in three groups, so reading past the main one would show as /wrong or /action.
    // Blanks around the key and value are trimmed.
    auto keys = de::read_main_group(
        "# comment\n[Other]\nExec=/wrong\n[Desktop Entry]\n Exec = /right \nName[de]=X\n"
        "Name=Q\nHidden=true\n[Desktop Action new]\nExec=/action\n");
    EXPECT_EQ(keys.at("Exec"), "/right");
    EXPECT_EQ(keys.at("Name"), "Q");
    EXPECT_EQ(keys.at("Hidden"), "true");
    EXPECT_EQ(keys.count("Name[de]"), 0u);
}

// A session starts the program from the entry: launched through GLib's desktop-entry
// launcher, a script at each hard path runs. GLib looks for the program before it
// turns "%%" into "%", so it loads no entry whose program path holds a "%" at all;
// those paths are left to the read-back test above.
TEST(DesktopEntry, ALauncherRunsTheProgramAtAHardPath) {
    TempDir root;
    int n = 0;
    for (const auto& hard : kHardPaths) {
        if (hard.find('%') != std::string::npos) continue;
        // relative_path drops the leading slash; joining an absolute path would discard the
        // temporary root and point at the real /opt or /home.
        fs::path dir =
            root.path() / ("case" + std::to_string(++n)) / fs::path(hard).relative_path();
        fs::path program = dir.parent_path() / "quillora";
        fs::create_directories(program.parent_path());
        fs::path marker = root.path() / ("ran-" + std::to_string(n));
        std::ofstream(program) << "#!/bin/sh\necho ran > '" << marker.string() << "'\n";
        ::chmod(program.c_str(), 0755);
        fs::path entry = root.path() / ("entry-" + std::to_string(n) + ".desktop");
        std::ofstream(entry) << "[Desktop Entry]\nType=Application\nName=Q\nExec="
                             << exec_line(program.string()) << "\n";

        GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(entry.c_str());
        ASSERT_NE(info, nullptr) << entry;
        GError* error = nullptr;
        EXPECT_TRUE(g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, &error))
            << program << ": " << (error ? error->message : "");
        if (error != nullptr) g_error_free(error);
        g_object_unref(info);
        // The launcher spawns and returns; the script leaves its mark soon after.
        for (int i = 0; i < 400 && !fs::exists(marker); ++i) g_usleep(10000);
        EXPECT_TRUE(fs::exists(marker)) << program;
    }
}

}  // namespace
