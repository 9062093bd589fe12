/*
 * Runs the real application inside the test process and gives tests a blocking way to work with
 * it. start() builds the app with its shared state, puts the test commands before the real ones,
 * sets g_app and opens the window "main", so it has to come before the helpers that use g_app. The
 * helpers start asynchronous work and then turn the main loop through pump_until() until a
 * callback has filled a local variable. Log lines are gathered in one string behind a mutex,
 * because they may be written from several threads.
 */
#include "integration.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

#include <gtk/gtk.h>

#include "app/context.hpp"
#include "app/image_scheme.hpp"
#include "base/log.hpp"
#include "capture/state.hpp"
#include "commands/dispatcher.hpp"
#include "commands/services.hpp"
#include "config/state.hpp"
#include "diagnostics/store.hpp"
#include "pin/manager.hpp"
#include "shell/gtk/backend.hpp"
#include "shell/gtk/operations.hpp"
#include "shell/gtk/web_window.hpp"

using namespace std::chrono_literals;

namespace integration {

// Points into the app that start() returns and doesn't own it, so it is valid only while the
// caller keeps that object.
shell::gtk::GtkApp* g_app = nullptr;
// Filled by the open_url service set in start(). It grows across tests until one clears it.
std::vector<std::string> g_opened;

namespace {

// Test-only commands handled before the real dispatcher.
bool test_commands(shell::App& app, shell::Invoke& invoke, shell::ResponderPtr& responder) {
    if (invoke.command == "test_echo") {
        // The window label is sent back too, so a page can check which window its call was
        // credited to.
        responder->resolve(
            Json{{"payload", std::get<Json>(invoke.payload)}, {"window", invoke.window_label}});
        return true;
    }
    if (invoke.command == "test_bytes") {
        if (!invoke.has_bytes()) {
            responder->reject("expected bytes");
            return true;
        }
        auto bytes = std::get<shell::Bytes>(invoke.payload);
        // Reversing the bytes and putting the header in front shows that both arrived intact: a
        // width of "640" with bytes 1 2 3 returns the characters 640 followed by 3 2 1.
        std::reverse(bytes.begin(), bytes.end());
        const std::string& width = invoke.headers["x-frame-width"];
        bytes.insert(bytes.begin(), width.begin(), width.end());
        responder->resolve_bytes(std::move(bytes));
        return true;
    }
    if (invoke.command == "test_async") {
        // The responder is captured by value, so it outlives this handler, which returns true
        // before the answer exists. The reply then comes from another thread than the call.
        std::thread([responder] {
            std::this_thread::sleep_for(20ms);
            responder->resolve("late");
        }).detach();
        return true;
    }
    return commands::invoke_handler(app, invoke, responder);
}

}  // namespace

// The condition is tested before each turn of the loop, so one that already holds returns true
// without running anything. Calls may nest, as when the condition itself uses run_js(), since each
// has its own tick and deadline. The deadline is looked at only between turns, so a slow callback
// can overrun it.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    // A ticking source wakes the blocking iteration, so the test sees its condition
    // soon while the loop runs at full speed meanwhile.
    guint tick = g_timeout_add(
        5, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    bool met = true;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            met = false;
            break;
        }
        // TRUE lets the call sleep until a source is ready; the tick above limits that to about 5
        // ms, so the deadline is noticed even when nothing else happens.
        g_main_context_iteration(nullptr, TRUE);
    }
    g_source_remove(tick);
    return met;
}

Json run_js(const std::string& label, const std::string& body, std::chrono::milliseconds timeout) {
    // Two layers: an empty optional means no answer yet, while the result inside tells a script
    // that ran from one that failed.
    std::optional<shell::Result<std::string>> answer;
    g_app->evaluate(label, body, [&](shell::Result<std::string> result) { answer = result; });
    EXPECT_TRUE(pump_until([&] { return answer.has_value(); }, timeout))
        << "no answer: " << body.substr(0, 200);
    if (!answer || !*answer) {
        ADD_FAILURE() << "script failed: " << (answer ? answer->error().display() : "timeout");
        return nullptr;
    }
    // Exceptions are turned off, so text that isn't JSON gives a discarded value, which the
    // caller's comparison then fails on, instead of a throw.
    return Json::parse(**answer, nullptr, false);
}

std::shared_ptr<shell::Window> open_window(const std::string& label, const std::string& url) {
    shell::WindowOptions options;
    options.label = label;
    options.url = url;
    options.title = label;
    options.visible = true;
    auto created = g_app->create_window(options);
    EXPECT_TRUE(created) << (created ? "" : created.error().display());
    // Loaded once the page shell has mounted its page component.
    EXPECT_TRUE(pump_until([&] {
        // Asked again and again while the page loads. The event function is required as well
        // because tests wrap it as soon as the window is open.
        Json mounted = run_js(label,
                              "return document.querySelector('#app > *') !== null && "
                              "typeof window.__quilloraEvent === 'function';");
        return mounted == true;
    }));
    return created ? *created : nullptr;
}

// The caller owns the returned surface and must destroy it. The result is null when there is no
// such window or the snapshot failed.
cairo_surface_t* snapshot(const std::string& label) {
    auto window = std::dynamic_pointer_cast<shell::gtk::WebWindow>(g_app->get_window(label));
    if (!window) return nullptr;
    struct Shot {
        cairo_surface_t* surface = nullptr;
        bool done = false;
    } shot;
    webkit_web_view_get_snapshot(
        window->view(), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* shot = static_cast<Shot*>(data);
            shot->surface =
                webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
            shot->done = true;
        },
        &shot);
    pump_until([&] { return shot.done; });
    if (shot.surface != nullptr) {
        if (const char* dir = g_getenv("QUILLORA_SNAPSHOTS")) {
            // The file is named after the window, so a later snapshot of the same label replaces
            // the earlier one.
            std::string path = std::string(dir) + "/" + label + ".png";
            cairo_surface_write_to_png(shot.surface, path.c_str());
        }
    }
    return shot.surface;
}

}  // namespace integration

namespace integration {

namespace {

// Guards log_lines, which the log sink appends to while a test may be reading it.
std::mutex log_mutex;
std::string log_lines;
std::unique_ptr<logging::LogGuard> log_guard;

}  // namespace

std::string log_text() {
    std::lock_guard lock(log_mutex);
    // The copy is made while the lock is held, so the caller gets a steady text.
    return log_lines;
}

void finish() {
    // Drops the guard at a chosen moment instead of leaving it to the destruction of globals at
    // exit.
    log_guard.reset();
}

shell::Context harness_context() {
    // The program's own table, less the grants of its plugins, which the harness does not
    // register (the program checks those against its plugins when it is built).
    shell::Context context = app::generate_context(shell::packed_pages());
    std::erase_if(context.permissions, [](const shell::Permission& permission) {
        return shell::gtk::find_builtin_operation(permission.operation) == nullptr;
    });
    return context;
}

std::filesystem::path diagnostics_file() {
    // An empty path stands for a diagnostics file that hasn't been set; start() sets it.
    return diagnostics::diagnostics_file_path().value_or(std::filesystem::path());
}

shell::Result<std::unique_ptr<shell::RunningApp>> start(const char* argv0, std::string data_dir) {
    shell::Builder builder;
    builder.web_data_dir = std::move(data_dir);
    builder.invoke_handler = test_commands;
    // The core's shared state, so the real command table serves the pages.
    builder.manage(std::make_shared<config::AppState>());
    builder.manage(std::make_shared<capture::CaptureState>());
    builder.manage(std::make_shared<pin::PinManager>());
    auto services = std::make_shared<commands::Services>();
    // Takes the place of launching a browser: the address is only recorded, so tests can check
    // what would have been opened.
    services->open_url = [](const std::string& url) -> shell::Result<void> {
        g_opened.push_back(url);
        return {};
    };
    builder.manage(services);
    app::register_image_scheme(builder);
    // The shell's own warnings too, which the program's default filter keeps quiet.
    logging::LogOptions log;
    // Taken from the builder because data_dir has already been moved into it, and used before the
    // builder is itself moved into build().
    log.directory = std::filesystem::path(builder.web_data_dir) / "logs";
    log.filter = *logging::Filter::parse("quillora=info,shell=warn");
    log.colour = false;
    log.stdout_sink = [](std::string_view line) {
        std::lock_guard lock(log_mutex);
        log_lines += line;
    };
    // Logging starts before the app is built so that messages from the build are caught too. A
    // failure here returns its error and no app is made.
    log_guard = QUILLORA_TRY(logging::start(std::move(log)));
    // The real diagnostic file, so pages' events can be followed to the disk.
    diagnostics::set_diagnostics_file_path(std::filesystem::path(builder.web_data_dir) /
                                           "diagnostics.jsonl");
    shell::gtk::GtkBackend backend({argv0});
    auto built = QUILLORA_TRY(backend.build(std::move(builder), harness_context()));
    // Must be set before open_window(), which creates the window through g_app.
    g_app = dynamic_cast<shell::gtk::GtkApp*>(built.get());
    open_window("main", "index.html");
    return built;
}

}  // namespace integration
