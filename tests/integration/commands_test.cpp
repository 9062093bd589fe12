// The real command table behind the real bridge: pages in WebKitGTK call the
// configuration and link commands and see their replies and events.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "config/file.hpp"
#include "config/state.hpp"
#include "config/writer.hpp"
#include "integration.hpp"

namespace {

using integration::g_app;
using integration::Json;
using integration::open_window;
using integration::pump_until;
using integration::run_js;
namespace fs = std::filesystem;

// Placed in front of a test's script to give it call(), which posts the arguments as JSON to the
// command's address and resolves to the status and the body. The body stays plain text, so a reply
// of null arrives as the string "null" and a JSON reply has to be parsed by the test.
constexpr const char* kCall = R"(
    const call = async (name, args) => {
        const r = await fetch('/__ipc/' + name, {method: 'POST', body: JSON.stringify(args),
            headers: {'content-type': 'application/json'}});
        return {status: r.status, text: await r.text()};
    };
)";

// Reads in binary so that two readings can be compared byte for byte; a file that can't be opened
// gives an empty string.
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class Commands : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps parallel runs apart, but tests within one process share the path,
        // so what an earlier one left is removed first.
        home_ = fs::path(g_get_tmp_dir()) / ("quillora-commands-" + std::to_string(getpid()));
        fs::remove_all(home_);
        // Set before the path is asked for, so that the settings land under home_ and not in the
        // user's own configuration.
        setenv("XDG_CONFIG_HOME", home_.c_str(), 1);
        file_ = config::config_path(*g_app);
        // The unnamed stream is closed at the end of this statement, so the text is on disk before
        // load_startup_config reads it.
        std::ofstream(file_) << R"({"configVersion":2,
            "shortcuts":{"toggleDrawing":"Ctrl+Alt+D","clearDrawing":"Ctrl+Alt+C"},
            "general":{"guideLines":true,"locale":"fr","theme":"light"},
            "ui":{"toolbarPosition":{"left":12.5,"top":40}}})";
        // The app outlives each test, so its live configuration is replaced here, or it would
        // still hold what the previous test saved. The right side is evaluated first: the file is
        // loaded before the lock is taken.
        auto state = g_app->state<config::AppState>();
        *base::lock_or_recover(state->config) = config::load_startup_config(*g_app);
    }
    void TearDown() override {
        unsetenv("XDG_CONFIG_HOME");
        // With an error code given, a failed removal doesn't throw out of the teardown.
        std::error_code ignored;
        fs::remove_all(home_, ignored);
    }
    // The arguments are pasted in as JavaScript source, not as a quoted string, so both strict
    // JSON and looser literals such as {url: 'x'} work; the page's JSON.stringify makes them
    // proper JSON.
    Json call(const std::string& window, const std::string& command, const std::string& args) {
        return run_js(window,
                      std::string(kCall) + "return await call('" + command + "', " + args + ");");
    }

    fs::path home_;
    fs::path file_;
};

}  // namespace

TEST_F(Commands, GetConfigRepliesTheFilesSettingsInTheirOrder) {
    Json reply = call("main", "get_config", "{}");
    ASSERT_EQ(reply["status"], 200) << reply;
    std::string text = reply["text"];
    // The order of members is checked on the raw reply, as it was sent, before any parsing.
    EXPECT_TRUE(text.starts_with(R"({"configVersion":2,"shortcuts":{"toggleDrawing":"Ctrl+Alt+D")"))
        << text;
    Json config = Json::parse(text);
    EXPECT_EQ(config["general"]["guideLines"], true);
    EXPECT_EQ(config["general"]["locale"], "fr");
    EXPECT_EQ(config["general"]["theme"], "light");
    EXPECT_EQ(config["ui"]["toolbarPosition"]["left"], 12.5);
}

TEST_F(Commands, SaveGeneralWritesTheFileAndAnotherWindowHearsIt) {
    open_window("listener", "index.html#toolbar");
    // The page's own event function is wrapped and still called, so its normal handling goes on.
    // The listen call is awaited, so the subscription stands before the save below can raise the
    // event.
    run_js("listener", std::string(kCall) + R"(
        window.__changes = [];
        const previous = window.__quilloraEvent;
        window.__quilloraEvent = (name, payload) => {
            if (name === 'config-changed') window.__changes.push(payload);
            previous(name, payload);
        };
        await call('shell.event.listen', {event: 'config-changed'});
        return true;
    )");
    Json saved =
        call("main", "save_general", R"({general: {guideLines: false, eraserMode: 'object'}})");
    ASSERT_EQ(saved["status"], 200) << saved;
    EXPECT_EQ(saved["text"], "null");

    // Read back from the disk, since the reply alone wouldn't show that the file had changed.
    auto on_disk = config::load_config_file(file_);
    ASSERT_TRUE(on_disk);
    EXPECT_FALSE(on_disk->general.guide_lines);
    EXPECT_EQ(on_disk->general.eraser_mode, config::EraserMode::Object);
    EXPECT_EQ(on_disk->ui.toolbar_position->left, 12.5);  // only the general block is replaced

    // The event may come after the save's reply, so it is polled for. Exactly one is wanted: a
    // count that had already reached 2 would never match and the wait would time out.
    ASSERT_TRUE(
        pump_until([&] { return run_js("listener", "return window.__changes.length;") == 1; }));
    // The page's own text of what it heard: the same members in the same order.
    Json heard = run_js("listener", "return JSON.stringify(window.__changes[0]);");
    Json now = call("main", "get_config", "{}")["text"];
    EXPECT_EQ(Json::parse(heard.get<std::string>()), Json::parse(now.get<std::string>()));
    EXPECT_EQ(Json::parse(heard.get<std::string>())["general"]["eraserMode"], "object");
}

TEST_F(Commands, ASaveThatCannotBeWrittenRepliesTheErrorAndKeepsTheOldFile) {
    std::string before = slurp(file_);
    // A directory holding the ".tmp" name beside the settings file is what makes the save fail,
    // while the file itself stays readable for the comparison below.
    fs::create_directories(file_.string() + ".tmp");
    Json saved = call("main", "save_general", R"({general: {guideLines: false}})");
    EXPECT_EQ(saved["status"], 400);
    EXPECT_TRUE(saved["text"].get<std::string>().starts_with("Failed to write config to "))
        << saved;
    EXPECT_EQ(slurp(file_), before);
    // The live configuration still says what the file says.
    Json config = Json::parse(call("main", "get_config", "{}")["text"].get<std::string>());
    EXPECT_EQ(config["general"]["guideLines"], true);
}

TEST_F(Commands, OpenUrlRefusesAForeignAddressAndLaunchesNothing) {
    // The list is global and keeps addresses from earlier tests, so it is emptied before anything
    // is counted.
    integration::g_opened.clear();
    // The last address begins with the permitted host's name but belongs to another domain, so it
    // catches a comparison that stops at "github.com".
    for (const char* url : {"https://evil.example/", "file:///etc/passwd", "javascript:alert(1)",
                            "https://github.com.evil.net/"}) {
        Json reply = call("main", "open_url", std::string("{url: '") + url + "'}");
        EXPECT_EQ(reply["status"], 400) << url;
        EXPECT_EQ(reply["text"], "URL not allowed") << url;
    }
    EXPECT_TRUE(integration::g_opened.empty());
    Json allowed = call("main", "open_url", "{url: 'https://github.com/quillora/quillora'}");
    EXPECT_EQ(allowed["status"], 200) << allowed;
    // Comparing the whole list also shows that the permitted address was opened just once.
    EXPECT_EQ(integration::g_opened,
              std::vector<std::string>{"https://github.com/quillora/quillora"});
}

TEST_F(Commands, ARepeatedKeyFromAPageIsAnArgumentError) {
    // The body is written by hand because a JavaScript object can't hold one key twice: call()
    // would send a single locale.
    Json reply = run_js("main", R"(
        const r = await fetch('/__ipc/save_locale', {method: 'POST',
            body: '{"locale":"en","locale":"zh"}', headers: {'content-type': 'application/json'}});
        return {status: r.status, text: await r.text()};
    )");
    EXPECT_EQ(reply["status"], 400);
    EXPECT_EQ(reply["text"],
              "invalid args `locale` for command `save_locale`: duplicate field `locale`");
}
