/*
 * Gives the command tests one object that owns what the commands work on and turns a call into
 * plain values. CommandHarness registers shared state and recording callbacks with the fake app,
 * run() passes an Invoke to commands::invoke_handler, and a RecordingResponder stores the reply
 * under a mutex while run() waits for it. The Outcome then carries the value or the rejection,
 * with the thread that replied. The callbacks hold a pointer to the harness, so it has to outlive
 * whatever may still call them.
 */
#pragma once

// Runs commands through the real dispatcher against the in-memory desktop, with the
// configuration in a temporary folder and the desktop-facing services recorded.

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "capture/state.hpp"
#include "commands/dispatcher.hpp"
#include "commands/reply.hpp"
#include "commands/services.hpp"
#include "config/file.hpp"
#include "config/state.hpp"
#include "log_capture.hpp"
#include "overlay/peers.hpp"
#include "overlay/records.hpp"
#include "pin/manager.hpp"
#include "platform/fake/desktop.hpp"
#include "platform/fake/global_keys.hpp"
#include "shell/fake/fake_app.hpp"

inline shell::WindowOptions window_options(std::string label, bool visible = true,
                                           std::string title = {}) {
    shell::WindowOptions options;
    options.label = std::move(label);
    options.visible = visible;
    options.title = std::move(title);
    return options;
}

// Keeps each kind of reply in its own optional, so a test can see which kind came. The reply may
// arrive on another thread than the one in wait(), hence the mutex and the condition variable.
class RecordingResponder final : public shell::Responder {
  public:
    void resolve(shell::Json value) override {
        // The parameter hides the member of the same name, so the member has to be reached through
        // this.
        finish([&] { this->value = commands::ReplyJson(std::move(value)); });
    }
    void resolve_json_text(std::string text) override {
        // Parsed into the same field that resolve() fills, so tests read both kinds of answer in
        // one way.
        finish([&] { value = commands::ReplyJson::parse(text); });
    }
    void resolve_bytes(shell::Bytes bytes) override {
        finish([&] { this->bytes = std::move(bytes); });
    }
    void reject(std::string text) override {
        finish([&] { rejection = std::move(text); });
    }
    // Waits for the one reply; the limit only keeps a hung command from hanging the run.
    bool wait() {
        std::unique_lock lock(mutex_);
        // The predicate makes this return at once when the reply came before the wait began, and
        // it also absorbs spurious wake-ups. The result is false when the time runs out.
        return done_.wait_for(lock, std::chrono::seconds(30), [&] { return replies > 0; });
    }

    std::optional<commands::ReplyJson> value;
    std::optional<shell::Bytes> bytes;
    std::optional<std::string> rejection;
    int replies = 0;
    std::thread::id thread;

  private:
    // Stores the reply, the count and the thread within one locked section, so a waiter that sees
    // the count rise also sees the finished reply.
    template <class F>
    void finish(F set) {
        std::lock_guard lock(mutex_);
        set();
        ++replies;
        // The thread that called the responder, which lets a test check where a command gave its
        // answer.
        thread = std::this_thread::get_id();
        done_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable done_;
};

using Answer = commands::ReplyJson;

// What a test sees of a call. A reply of raw bytes leaves both optionals empty, since run() passes
// on only the value and the rejection.
struct Outcome {
    std::optional<Answer> value;
    std::optional<std::string> rejection;
    std::thread::id thread;
};

class CommandHarness {
  public:
    // The process id keeps test programs running side by side in separate folders, and the counter
    // does the same for harnesses within one process.
    CommandHarness()
        : home(std::filesystem::temp_directory_path() /
               ("quillora-commands-" + std::to_string(getpid()) + "-" +
                std::to_string(counter()++))) {
        std::filesystem::create_directories(home);
        // The environment belongs to the whole process, so the harness built last decides where
        // configuration goes. It is set before the state is created, ahead of any command that
        // could look the folder up.
        setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        state = std::make_shared<config::AppState>();
        capture = std::make_shared<capture::CaptureState>();
        pins = std::make_shared<pin::PinManager>();
        keys = std::make_shared<platform::fake::FakeGlobalKeys>();
        services = std::make_shared<commands::Services>();
        services->build_tray_menu = [this](shell::App&) -> shell::Result<void> {
            // Counted before the error is returned, so a failed build shows up in the count too.
            ++tray_builds;
            if (tray_error) return base::fail(base::AppError::other(*tray_error));
            return {};
        };
        services->apply_native_theme = [this](shell::App&, config::ThemePreference theme) {
            themes.push_back(theme);
        };
        services->apply_brand_icons = [this](shell::App&) { ++brand_icons; };
        services->sync_autostart = [this](shell::App&, bool wanted) {
            autostart.push_back(wanted);
        };
        services->register_global_shortcuts = [this](shell::App&) { ++registrations; };
        services->open_url = [this](const std::string& url) -> shell::Result<void> {
            // Recorded even when opener_error makes the call fail, so a test can see which address
            // was tried.
            opened.push_back(url);
            if (opener_error) return base::fail(base::AppError::other(*opener_error));
            return {};
        };
        app.manage(state);
        app.manage(capture);
        app.manage(pins);
        app.manage(services);
        auto platform_services = desktop.services();
        // The fake keys go in before the services are handed to the app, which lets tests read the
        // calls through the harness's own keys pointer.
        platform_services->global_keys = keys;
        app.manage(platform_services);
        app.manage(records);
        // Reads the flag at the time of the call, so a test may switch capture->active at any
        // point after construction.
        peers->capture_active = [this] { return capture->active.load(); };
        peers->cancel_capture = [this](shell::App&) { ++cancelled_captures; };
        peers->close_pin_window = [this](shell::App&, shell::Window& window) {
            closed_pins.push_back(window.label());
        };
        app.manage(peers);
        *base::lock_or_recover(state->config) = config::default_app_config();
        // Commands are sent from the label "overlay" by default, so a window of that name has to
        // exist. It starts hidden.
        app.create_window(window_options("overlay", false));
    }
    ~CommandHarness() {
        unsetenv("XDG_CONFIG_HOME");
        // The overload with an error code does not throw. A failed cleanup must not let an
        // exception escape from a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
    }

    // The body as the page would send it: JSON text, repeated keys and all.
    Outcome call(const std::string& command, const std::string& body = "{}",
                 const std::string& window = "overlay") {
        shell::Invoke invoke;
        invoke.command = command;
        invoke.window_label = window;
        // The text goes along with the parsed payload because a parsed object cannot hold the same
        // key twice. With exceptions turned off, an unreadable body becomes a discarded value and
        // still reaches the dispatcher.
        invoke.json_text = body;
        invoke.payload = shell::Json::parse(body, nullptr, false);
        return run(invoke);
    }
    Outcome call_bytes(const std::string& command, shell::Bytes bytes) {
        shell::Invoke invoke;
        invoke.command = command;
        invoke.window_label = "overlay";
        invoke.payload = std::move(bytes);
        return run(invoke);
    }
    Outcome run(shell::Invoke& invoke) {
        auto responder = std::make_shared<RecordingResponder>();
        // The handler gets its own pointer, so whatever it does with that one, responder still
        // reaches the recorded reply.
        shell::ResponderPtr handed = responder;
        bool handled = commands::invoke_handler(app, invoke, handed);
        // A name the handler does not take gets no reply, so waiting would only run into the time
        // limit.
        if (!handled) return {std::nullopt, "not handled", {}};
        responder->wait();
        return {responder->value, responder->rejection, responder->thread};
    }

    // The harness does not write this file itself, so its presence means a command saved
    // something.
    std::filesystem::path config_file() const {
        return home / "config" / "com.quillora.app" / "config.json";
    }
    // Returns a copy made under the lock, so it can be kept and compared after a later call.
    config::AppConfig live() { return *base::lock_or_recover(state->config); }
    std::size_t emitted(const std::string& event) const {
        std::size_t count = 0;
        for (const auto& e : app.events) count += e.event == event ? 1 : 0;
        return count;
    }

    std::filesystem::path home;
    shell::fake::FakeApp app;
    std::shared_ptr<config::AppState> state;
    std::shared_ptr<capture::CaptureState> capture;
    std::shared_ptr<pin::PinManager> pins;
    std::shared_ptr<platform::fake::FakeGlobalKeys> keys;
    std::shared_ptr<commands::Services> services;
    platform::fake::FakeDesktop desktop;
    std::shared_ptr<overlay::OverlayRecords> records = std::make_shared<overlay::OverlayRecords>();
    std::shared_ptr<overlay::OverlayPeers> peers = std::make_shared<overlay::OverlayPeers>();
    int cancelled_captures = 0;
    std::vector<std::string> closed_pins;
    int tray_builds = 0;
    // Set this before a call to make the tray build fail with that text; opener_error does the
    // same for open_url.
    std::optional<std::string> tray_error;
    std::vector<config::ThemePreference> themes;
    int brand_icons = 0;
    std::vector<bool> autostart;
    int registrations = 0;
    std::vector<std::string> opened;
    std::optional<std::string> opener_error;

  private:
    // The local static is shared by all harnesses in the process, even when several test files
    // include this header.
    static int& counter() {
        static int value = 0;
        return value;
    }
};
