/*
 * Exercises the start-up code from its small decisions up to the whole hook. The language, pin
 * image and updater tests pass in plain values, temporary folders and a chosen time, so they need
 * no desktop. The last test prepares configuration and log folders, points the environment at
 * them, and runs setup_app against DesktopStub. The hook fetches its managed objects through the
 * stub's find_state, and the test then reads the outcome from those same objects, from the log
 * file and from captured standard output. The environment must be set before the hook runs, and
 * the log guard released before the file is read.
 */
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "app/language.hpp"
#include "app/setup.hpp"
#include "config/state.hpp"
#include "config/writer.hpp"
#include "diagnostics/store.hpp"
#include "log_capture.hpp"
#include "overlay/records.hpp"
#include "platform/fake/global_keys.hpp"
#include "platform/services.hpp"
#include "shell/fake/fake_app.hpp"
#include "shell/fake/fake_autostart.hpp"

namespace fs = std::filesystem;

namespace {

TEST(NativeLanguage, StoredLocaleThenLangOrLanguageThenTheSystem) {
    using Env = app::LanguageEnvironment;
    struct Case {
        std::optional<std::string> locale;
        Env env;
        bool chinese;
    };
    // A stored locale decides alone: "en" gives false although the environment says zh_CN.UTF-8.
    // Without one the environment values are weighed by position. The second counts when the first
    // is absent ("zh" gives true) but not behind en_US.UTF-8, while a Chinese third value
    // overrides that same first one. The fourth is reached only when the others are absent, so "C"
    // in third place hides zh_TW. A bare "z" is not taken for Chinese in either source.
    const Case cases[] = {
        {"zh-TW", {}, true},
        {"en", {"zh_CN.UTF-8", std::nullopt, std::nullopt, std::nullopt}, false},
        {"fr", {}, false},
        {"z", {"zh_CN.UTF-8"}, false},
        {std::nullopt, {"en_US.UTF-8", "zh_CN"}, false},
        {std::nullopt, {"en_US.UTF-8", "zh_CN", "zh_CN.UTF-8"}, true},
        {std::nullopt, {std::nullopt, "zh"}, true},
        {std::nullopt, {"z"}, false},
        {std::nullopt, {std::nullopt, std::nullopt, std::nullopt, "zh_TW"}, true},
        {std::nullopt, {std::nullopt, std::nullopt, "C", "zh_TW"}, false},
        {std::nullopt, {}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(app::native_language_is_chinese(c.locale, c.env), c.chinese)
            << c.locale.value_or("(none)") << " " << c.env.lang.value_or("-");
    }
}

TEST(StalePinImages, OnlyPinImagesOfEarlierRunsAreDeleted) {
    TempDir dir;
    // The last three names each miss the pattern in one respect: another prefix, a capital P, or
    // an upper-case extension. Matching is therefore case-sensitive, and a looser match would
    // delete files that must stay.
    for (const char* name :
         {"pin-3.png", "pin-12.bmp", "capture-preview-1.png", "Pin-1.png", "pin-1.PNG"}) {
        std::ofstream(dir / name) << "x";
    }
    app::remove_stale_pin_images(dir.path());
    EXPECT_FALSE(fs::exists(dir / "pin-3.png"));
    EXPECT_FALSE(fs::exists(dir / "pin-12.bmp"));
    for (const char* kept : {"capture-preview-1.png", "Pin-1.png", "pin-1.PNG"}) {
        EXPECT_TRUE(fs::exists(dir / kept)) << kept;
    }
    app::remove_stale_pin_images(dir / "missing");  // nothing to list: nothing happens
}

TEST(UpdaterTraces, TheNoteIsReportedAndRemovedAndTheNewestInstallerFound) {
    TempDir logs, temp;
    // One fixed time serves both the file ages and the calls below, so the reported seconds are
    // exact however slowly the test runs.
    auto now = fs::file_time_type::clock::now();
    // The report quotes the last line that is not blank, with its surrounding blanks and carriage
    // return trimmed: this text yields "b".
    std::ofstream(logs / "updater-timing.log") << "a\n\n  b  \r\n\n";
    fs::last_write_time(logs / "updater-timing.log", now - std::chrono::seconds(42));
    // Only the first two folders count as updater folders. The third starts with a small q and the
    // fourth says "update" instead of "updater"; both get a file just one second old, which would
    // win at once if the folder match were looser.
    for (const char* folder : {"Quillora-1.0-updater-a", "Quillora-1.1-updater-b",
                               "quillora-2-updater-c", "Quillora-2-update-c"}) {
        fs::create_directories(temp / folder);
    }
    auto make = [&](const std::string& path, int age) {
        std::ofstream(temp / path) << "x";
        // The stream in the line before is a temporary, closed at the end of its statement.
        // Setting the time afterwards matters, because a later write would move it back to the
        // present.
        fs::last_write_time(temp / path, now - std::chrono::seconds(age));
    };
    make("Quillora-1.0-updater-a/old.exe", 900);
    make("Quillora-1.1-updater-b/new.exe", 1800);
    // At ten seconds this would be the newest installer in a matching folder, so it shows that the
    // upper-case extension is not accepted.
    make("Quillora-1.1-updater-b/newer.EXE", 10);
    make("quillora-2-updater-c/x.exe", 1);
    make("Quillora-2-update-c/y.exe", 1);
    auto traces = app::collect_updater_traces(logs.path(), temp.path(), now);
    EXPECT_EQ(traces.timing_report, "Updater installer started 42s before this launch (b)");
    EXPECT_FALSE(fs::exists(logs / "updater-timing.log"));
    // The file's age decides, not its name or the version in its folder: old.exe at 900 seconds
    // beats new.exe at 1800.
    EXPECT_EQ(traces.installer_report, "Updater installer downloaded 900s before this launch (" +
                                           (temp / "Quillora-1.0-updater-a/old.exe").string() +
                                           ")");

    // Rewriting the file one second older than new.exe turns the choice round: 1801 against 1800.
    // The first call already deleted the timing note, so the second has no timing report.
    make("Quillora-1.0-updater-a/old.exe", 1801);
    auto later = app::collect_updater_traces(logs.path(), temp.path(), now);
    EXPECT_FALSE(later.timing_report);
    EXPECT_EQ(later.installer_report, "Updater installer downloaded 1800s before this launch (" +
                                          (temp / "Quillora-1.1-updater-b/new.exe").string() + ")");
}

TEST(UpdaterTraces, ANoteThatIsNotUtf8IsReportedEmptyAndDeleted) {
    TempDir logs, temp;
    // These two bytes cannot occur in UTF-8. The launch is still reported, since the age comes
    // from the file time, but the parentheses stay empty.
    std::ofstream(logs / "updater-timing.log") << "\xFF\xFE";
    auto traces =
        app::collect_updater_traces(logs.path(), temp.path(), fs::file_time_type::clock::now());
    ASSERT_TRUE(traces.timing_report);
    EXPECT_NE(traces.timing_report->find("before this launch ()"), std::string::npos);
    EXPECT_FALSE(fs::exists(logs / "updater-timing.log"));
}

// The desktop as far as the hook needs it: the managed AppState, the login registration
// and an overlay window.
class DesktopStub : public shell::App {
  public:
    std::shared_ptr<config::AppState> app_state = std::make_shared<config::AppState>();
    std::shared_ptr<shell::fake::FakeAutostart> autostart =
        std::make_shared<shell::fake::FakeAutostart>();
    std::shared_ptr<overlay::OverlayRecords> records = std::make_shared<overlay::OverlayRecords>();
    std::shared_ptr<platform::fake::FakeGlobalKeys> keys =
        std::make_shared<platform::fake::FakeGlobalKeys>();
    // Null until create_tray_icon is called.
    std::shared_ptr<shell::fake::FakeTrayIcon> tray;
    // Members are initialised in the order of declaration, so this must stay below keys; placed
    // above it, the lambda would copy a pointer that does not exist yet.
    std::shared_ptr<platform::Services> services = [this] {
        auto made = std::make_shared<platform::Services>();
        made->global_keys = keys;
        return made;
    }();
    shell::Context ctx;
    // The last identity string is also the folder name the set-up test uses below its state and
    // config folders, so the two must agree.
    DesktopStub() { ctx.identity = {"Quillora", "2.52.1", "com.quillora.app"}; }

    bool is_main_thread() const override { return true; }
    // Tasks run at once on the caller's thread, so their effects are visible when the call returns
    // and no event loop is needed.
    void run_on_main(std::function<void()> task) override { task(); }
    void run_on_main_and_wait(std::function<void()> task) override { task(); }
    // Delayed tasks are dropped, so nothing can run after the test has finished.
    void post_delayed(std::chrono::milliseconds, std::function<void()>) override {}
    shell::Result<std::shared_ptr<shell::Window>> create_window(
        const shell::WindowOptions&) override {
        return base::fail(base::AppError::other("no windows here"));
    }
    std::shared_ptr<shell::Window> get_window(std::string_view) override { return nullptr; }
    std::vector<std::shared_ptr<shell::Window>> windows() override { return {}; }
    shell::Result<void> emit(std::string_view, const shell::Json&) override { return {}; }
    shell::Result<void> emit_to(std::string_view, std::string_view, const shell::Json&) override {
        return {};
    }
    bool has_listener(std::string_view, std::string_view) override { return false; }
    shell::Result<void> eval_script(std::string_view, std::string) override { return {}; }
    const shell::Context& context() const override { return ctx; }
    void exit(int) override {}
    void restart() override {}
    shell::Result<std::shared_ptr<shell::TrayIcon>> create_tray_icon(
        const shell::TrayIconOptions& options) override {
        // The concrete fake is kept here so that the test can read its menu, while the caller
        // receives the same object as the general interface.
        tray = std::make_shared<shell::fake::FakeTrayIcon>(options);
        return std::shared_ptr<shell::TrayIcon>(tray);
    }
    std::shared_ptr<shell::TrayIcon> tray_by_id(std::string_view id) override {
        return tray && tray->id() == id ? tray : nullptr;
    }

  protected:
    // The returned pointer has lost its type, so each branch must hand out the object that belongs
    // to the type asked for. An unlisted type gets null.
    std::shared_ptr<void> find_state(std::type_index type, const char*) override {
        if (type == typeid(config::AppState)) return app_state;
        if (type == typeid(shell::Autostart)) return autostart;
        if (type == typeid(overlay::OverlayRecords)) return records;
        if (type == typeid(platform::GlobalKeys)) return keys;
        if (type == typeid(platform::Services)) return services;
        return nullptr;
    }
};

TEST(SetupApp, RunsTheStartUpStepsInOrder) {
    TempDir home;
    setenv("XDG_STATE_HOME", (home / "state").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("NO_COLOR", "1", 1);
    // A filter inherited from the developer's shell could suppress the INFO lines searched for
    // below.
    unsetenv(logging::kFilterVariable);
    fs::path logs = home / "state/com.quillora.app/logs/logs";
    fs::path config_folder = home / "config/com.quillora.app";
    fs::create_directories(logs);
    fs::create_directories(config_folder);
    {
        // The scope closes the file before the hook reads it. Of its two lines one is valid JSON,
        // hence the single event expected later.
        std::ofstream out(logs / "diagnostics.jsonl");
        out << R"({"ts":5,"level":"info","category":"action","message":"undo"})"
            << "\n"
            << "broken line\n";
    }
    // The main file cannot be parsed, so the Light theme and the Chinese locale can only come from
    // the backup written next.
    std::ofstream(config_folder / "config.json") << "{broken";
    config::AppConfig stored = config::startup_config();
    stored.general.locale = "zh-CN";
    stored.general.theme = config::ThemePreference::Light;
    std::ofstream(config_folder / "config.json.bak") << *config::app_config_to_file_text(stored);

    DesktopStub desktop;
    testing::internal::CaptureStdout();
    auto result = app::setup_app(desktop);
    // Releasing the guard writes out the queued lines; both the captured output and the log file
    // are read only after that.
    app::release_log_guard();
    std::string out = testing::internal::GetCapturedStdout();
    // The capture has already ended here. A failed assertion leaves the test at once, and would
    // otherwise leave standard output redirected.
    ASSERT_TRUE(result) << result.error().display();

    EXPECT_EQ(lock_or_recover(desktop.app_state->config)->general.theme,
              config::ThemePreference::Light);
    EXPECT_TRUE(app::UI_LANGUAGE_IS_CHINESE.load());
    EXPECT_TRUE(desktop.autostart->registered) << "start at login follows the loaded setting";
    EXPECT_EQ(lock_or_recover(desktop.app_state->diagnostics)->general_events.size(), 1u);
    EXPECT_EQ(diagnostics::diagnostics_file_path(), logs / "diagnostics.jsonl");

    std::string file = slurp(logs / logging::log_file_name(std::chrono::system_clock::now()));
    const char* in_order[] = {"Diagnostic log directory: ",
                              "Hydrated 1 diagnostic events from disk",
                              "INFO quillora_lib: Starting Quillora\n",
                              "is invalid",
                              "Preserved corrupted config as",
                              "Recovered config from backup",
                              "Registered toggle_drawing shortcut: Ctrl+Shift+D"};
    // Each search starts where the previous text was found, so a line that is present but too
    // early fails. Other lines may stand in between.
    std::size_t at = 0;
    for (const char* line : in_order) {
        auto found = file.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << file;
        at = found;
    }
    // The tray speaks the language the configuration chose.
    ASSERT_TRUE(desktop.tray && desktop.tray->menu);
    EXPECT_EQ(desktop.tray->menu->front().label, "标注");
    EXPECT_EQ(desktop.keys->registered.size(), 6u);
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << "NO_COLOR is honoured";
    EXPECT_NE(out.find("Starting Quillora"), std::string::npos);
    // The variable belongs to the whole process and would otherwise switch off colour for tests
    // that run later.
    unsetenv("NO_COLOR");
}

}  // namespace
