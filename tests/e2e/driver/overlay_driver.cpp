// The program as it ships, plus a control channel for the end-to-end tests:
// one command a line from $QUILLORA_DRIVER_IN (a FIFO), each run on the main
// thread and answered with one line in $QUILLORA_DRIVER_OUT. It stands in for
// the shortcuts and pages that trigger these operations in the program.

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/startup.hpp"
#include "capture/start.hpp"
#include "overlay/cover.hpp"
#include "overlay/geometry.hpp"
#include "overlay/modes.hpp"
#include "overlay/stacking.hpp"
#include "overlay/toolbar_window.hpp"
#include "platform/x11/services.hpp"
#include "shell/gtk/backend.hpp"

namespace {

using Command = std::function<std::string(shell::App&, std::istringstream&)>;

template <void (*Operation)(shell::App&)>
std::string run(shell::App& app, std::istringstream&) {
    Operation(app);
    return std::string(overlay::mode_name(overlay::current_mode(app)));
}

void stay(shell::App&) {}

std::string popup(shell::App& app, std::istringstream& args) {
    double x = 0;
    double y = 0;
    args >> x >> y;
    overlay::position_toolbar_popup(app, {true, x, y, {}, {}});
    return "placed";
}

std::string toolbar(shell::App& app, std::istringstream& args) {
    std::string which;
    args >> which;
    overlay::show_toolbar_window(app, which == "show");
    return which;
}

std::string bounds(shell::App& app, std::istringstream&) {
    return overlay::get_overlay_monitor_logical_bounds(app).dump();
}

std::string cursor_monitor(shell::App& app, std::istringstream&) {
    auto rect = overlay::monitor_under_cursor(app);
    if (!rect) return "none";
    return std::to_string(rect->left) + " " + std::to_string(rect->top) + " " +
           std::to_string(rect->width) + " " + std::to_string(rect->height);
}

// Runs the rest of the line as a script in the overlay's page: the pages' own
// controls (keys, the toolbar) stand in for the tests until they land.
std::string overlay_script(shell::App& app, std::istringstream& args) {
    std::string script;
    std::getline(args, script);
    return app.eval_script("overlay", script) ? "ran" : "failed";
}

// The same in the toolbar window's page.
std::string toolbar_script(shell::App& app, std::istringstream& args) {
    std::string script;
    std::getline(args, script);
    return app.eval_script("toolbar", script) ? "ran" : "failed";
}

// The same for the settings window's page, when it is open.
std::string settings_script(shell::App& app, std::istringstream& args) {
    std::string script;
    std::getline(args, script);
    return app.eval_script("settings", script) ? "ran" : "failed";
}

// The screenshot shortcut's action: the capture's error text, or "started".
std::string screenshot(shell::App& app, std::istringstream&) {
    auto started = capture::start_screenshot(app, capture::kShortcutDelayMs, false);
    return started ? "started" : started.error().display();
}

std::string quit(shell::App& app, std::istringstream&) {
    app.exit(0);
    return "bye";
}

const std::map<std::string, Command>& commands() {
    static const std::map<std::string, Command> table = {
        {"drawing", run<overlay::activate_drawing_mode>},
        {"penetration", run<overlay::activate_penetration_mode>},
        {"leave-penetration", run<overlay::leave_penetration_mode>},
        {"leave", run<overlay::leave_drawing_mode>},
        {"hidden", run<overlay::enter_hidden_mode>},
        {"restack", run<overlay::restack_overlay_companions>},
        {"mode", run<stay>},
        {"popup", popup},
        {"toolbar", toolbar},
        {"bounds", bounds},
        {"cursor-monitor", cursor_monitor},
        {"overlay-script", overlay_script},
        {"toolbar-script", toolbar_script},
        {"settings-script", settings_script},
        {"quit", quit},
        {"screenshot", screenshot},
    };
    return table;
}

void serve(shell::App& app, std::string in_path, std::string out_path) {
    std::ofstream out(out_path, std::ios::app);
    std::mutex out_mutex;
    std::ifstream in(in_path);
    std::string line;
    while (std::getline(in, line)) {
        app.run_on_main_and_wait([&] {
            std::istringstream words(line);
            std::string name;
            words >> name;
            auto found = commands().find(name);
            std::string answer = found == commands().end() ? "unknown" : found->second(app, words);
            std::lock_guard lock(out_mutex);
            out << name << ' ' << answer << std::endl;
        });
    }
}

// The update test's release server and signing key in place of the build's, and the
// version this copy says it is, read from a file at start (so that the test can name the
// version the restarted copy has).
void adjust_context(shell::Context& context) {
    if (const char* endpoint = std::getenv("QUILLORA_DRIVER_UPDATER_ENDPOINT")) {
        context.updater["endpoints"] = {endpoint};
    }
    if (const char* key = std::getenv("QUILLORA_DRIVER_UPDATER_PUBKEY")) {
        context.updater["pubkey"] = key;
    }
    if (const char* file = std::getenv("QUILLORA_DRIVER_VERSION_FILE")) {
        std::ifstream in(file);
        std::string version;
        if (std::getline(in, version) && !version.empty()) context.identity.version = version;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const char* in = std::getenv("QUILLORA_DRIVER_IN");
    const char* out = std::getenv("QUILLORA_DRIVER_OUT");
    auto services = platform::x11::make_services();
    shell::gtk::GtkBackend backend(std::vector<std::string>(argv, argv + argc));
    app::run(
        backend, std::move(services), shell::packed_pages(),
        [in, out](shell::App& app) {
            if (in == nullptr || out == nullptr) return;
            std::thread(serve, std::ref(app), std::string(in), std::string(out)).detach();
        },
        adjust_context);
}
