/*
 * Assembles the application and runs it until the process ends. It registers the plugins, puts the
 * shared state and services under the shell's management, and sets the hooks. The context is then
 * generated on a thread with a large stack, and the backend builds the application from both. The
 * modules are joined through small tables of callables, which hold shared pointers to the capture
 * and pin state and read it when called. The event loop's result becomes the exit code.
 */
#include "app/startup.hpp"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <malloc.h>
#include <pthread.h>

#include <fmt/format.h>

#include "app/context.hpp"
#include "app/events.hpp"
#include "app/image_scheme.hpp"
#include "app/setup.hpp"
#include "app/setup_steps.hpp"
#include "app/single_instance.hpp"
#include "capture/clipboard_writer.hpp"
#include "capture/end.hpp"
#include "capture/peers.hpp"
#include "capture/services.hpp"
#include "capture/state.hpp"
#include "commands/dispatcher.hpp"
#include "commands/services.hpp"
#include "config/file.hpp"
#include "config/state.hpp"
#include "overlay/cursor_clip.hpp"
#include "overlay/escape.hpp"
#include "overlay/focus.hpp"
#include "overlay/modes.hpp"
#include "overlay/peers.hpp"
#include "overlay/records.hpp"
#include "pin/capture_hold.hpp"
#include "pin/manager.hpp"
#include "pin/reveal.hpp"
#include "platform/paths.hpp"
#include "platform/portable.hpp"
#include "shell/autostart.hpp"
#include "shell/opener.hpp"
#include "shell/updater.hpp"

namespace fs = std::filesystem;

namespace app {
namespace {

// 8,388,608 bytes. The failure message in context_on_big_stack names the same size in words, so
// the two change together.
constexpr std::size_t kContextStack = 8u * 1024u * 1024u;

std::shared_ptr<commands::Services> command_services() {
    auto services = std::make_shared<commands::Services>();
    services->build_tray_menu = setup_steps::build_tray_menu;
    services->apply_native_theme = setup_steps::apply_native_theme;
    services->apply_brand_icons = setup_steps::apply_brand_icons;
    // Commands pass only the application and the wanted value, so this looks up the configuration
    // state at each call.
    services->sync_autostart = [](shell::App& app, bool wanted) {
        setup_steps::sync_autostart(app, *app.state<config::AppState>(), wanted);
    };
    services->register_global_shortcuts = setup_steps::register_global_shortcuts;
    services->open_url = shell::open_with_default_handler;
    services->reveal_file = shell::reveal_in_file_manager;
    return services;
}

// Web-view storage: beside the executable in portable mode, else the user's data folder.
std::string web_data_dir() {
    std::error_code error;
    if (const auto& root = platform::portable_root()) {
        fs::path dir = *root / "data" / "webview";
        // A folder that cannot be made leaves the web views on their default storage.
        fs::create_directories(dir, error);
        return error ? std::string() : dir.string();
    }
    // Only the path is put together here; unlike the portable folder, it is not created. With no
    // data folder known either, the result is empty.
    if (auto data = platform::data_home()) return (*data / kIdentifier / "webview").string();
    return {};
}

// Shared between the starting thread and the worker. It needs no lock, because the starter reads
// it only after joining, and it may live on the starter's stack for the same reason.
struct ContextJob {
    std::span<const shell::PackedPage> pages;
    std::optional<shell::Context> context;
};

// Has the signature pthread_create asks for; the result goes back through the job, not the return
// value.
void* build_context(void* data) {
    auto* job = static_cast<ContextJob*>(data);
    job->context = generate_context(job->pages);
    return nullptr;
}

// Uses pthreads directly because std::thread offers no way to choose the stack size. The caller
// blocks until the context is ready, so to the rest of the start this is an ordinary call.
shell::Context context_on_big_stack(std::span<const shell::PackedPage> pages) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, kContextStack);
    ContextJob job{pages, std::nullopt};
    pthread_t thread;
    if (pthread_create(&thread, &attr, build_context, &job) != 0) {
        shell::fatal("unable to create thread with 8MiB stack");
    }
    pthread_attr_destroy(&attr);
    // The join makes the worker's writes visible here and must come before `job` is read or goes
    // out of scope.
    pthread_join(thread, nullptr);
    if (!job.context) {
        std::fprintf(stderr, "The generated application context failed during its creation\n");
        std::exit(101);
    }
    return std::move(*job.context);
}

// The overlay's readings of the capture and pin state.
std::shared_ptr<overlay::OverlayPeers> overlay_peers(std::shared_ptr<capture::CaptureState> capture,
                                                     std::shared_ptr<pin::PinManager> pins) {
    auto peers = std::make_shared<overlay::OverlayPeers>();
    // Holds the shared pointer itself, so the state outlives this function, and the flag is read
    // afresh at each call.
    peers->capture_active = [capture] { return capture->active.load(); };
    peers->cancel_capture = [capture](shell::App& app) {
        // The generation is read at the moment of cancelling, so the call names the session
        // current then, not the one at start-up.
        capture::finish_capture_session(app, capture->generation.load(), true);
    };
    peers->pin_labels = [pins](shell::App& app) {
        const auto warm = pins->warm_pin_label();
        std::vector<std::string> labels;
        // The warm pin's window is left out of the list: with pin-1 and pin-2 open and pin-2 warm,
        // the overlay sees only pin-1. The others keep their order.
        for (const auto& label : pin::collect_pin_labels(app)) {
            if (label != warm) labels.push_back(label);
        }
        return labels;
    };
    peers->close_pin_window = pin::close_pin_window;
    peers->settle_capture_fade = capture::settle_fading_overlay;
    return peers;
}

// The updater reads its manifest address and trusted key from the context, and replaces
// the executable this process was started from.
shell::Plugin updater_plugin(std::shared_ptr<shell::HttpClient> http) {
    // The settings are put together inside the callback because they need the application's
    // context, which does not exist yet while the plugins are being registered. The HTTP client is
    // shared with the updater made here.
    return shell::updater_plugin([http](shell::App& app) {
        const auto& context = app.context();
        shell::UpdaterSettings settings;
        // A missing or non-array entry gives no endpoints, and elements that are not strings are
        // skipped, so such a configuration does not stop the start.
        if (auto endpoints = context.updater.find("endpoints");
            endpoints != context.updater.end() && endpoints->is_array()) {
            for (const auto& endpoint : *endpoints) {
                if (endpoint.is_string()) settings.endpoints.push_back(endpoint.get<std::string>());
            }
        }
        settings.pubkey = context.updater.value("pubkey", "");
        settings.current_version = context.identity.version;
        settings.executable = platform::executable_path().value_or("");
        return std::make_shared<shell::Updater>(std::move(settings), http);
    });
}

}  // namespace

// Does not return: it ends in std::exit with the event loop's code.
void run(shell::Backend& backend, std::shared_ptr<platform::Services> services,
         std::span<const shell::PackedPage> pages, ReadyHook on_ready, ContextHook adjust_context) {
    // A capture passes whole screens through the heap. With a fixed threshold each of them is
    // mapped on its own and unmapped when freed; the default raises the threshold after the
    // first one, and later frames then stay in the heap of whichever thread freed them.
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
    shell::Builder builder;
    builder.web_data_dir = web_data_dir();
    // Plugins start in this order when the application is built; the single-instance
    // guard first, so that a later launch hands over before anything is built.
    builder.plugin(single_instance_plugin(on_second_instance));
    // One object serves both the plugin and the managed state below, so both act on the same
    // autostart entry.
    std::shared_ptr<shell::Autostart> autostart = std::make_shared<shell::XdgAutostart>(
        shell::autostart_options(std::string(config::kAppIdentifier), "Quillora",
                                 platform::executable_path().value_or("")));
    builder.plugin(shell::autostart_plugin(autostart));
    builder.plugin(updater_plugin(backend.http_client()));
    builder.manage(autostart);
    register_image_scheme(builder);

    builder.manage(std::make_shared<config::AppState>());
    // Kept in local variables because overlay_peers needs the same two objects that the shell
    // manages; separate instances would show the overlay a state nobody updates.
    auto capture = std::make_shared<capture::CaptureState>();
    auto pins = std::make_shared<pin::PinManager>();
    builder.manage(capture);
    builder.manage(pins);
    // Must come before the next line, which moves `services` away and leaves the pointer null.
    builder.manage<platform::GlobalKeys>(services->global_keys);
    builder.manage(std::move(services));
    builder.manage(std::make_shared<overlay::OverlayRecords>());
    builder.manage(overlay_peers(capture, pins));
    builder.manage(command_services());
    builder.manage(capture::make_capture_services());
    builder.manage(std::make_shared<capture::ClipboardWriter>());
    builder.manage(pin::capture_peers());

    builder.invoke_handler = commands::invoke_handler;
    builder.window_event = handle_window_event;
    builder.listener_added = overlay::tell_late_follower;
    builder.setup = setup_app;

    shell::Context context = context_on_big_stack(pages);
    // The last chance to change the context, since the build takes it over; an empty hook is
    // skipped.
    if (adjust_context) adjust_context(context);
    auto built = backend.build(std::move(builder), std::move(context));
    if (!built) shell::fatal(fmt::format("error while building Quillora: {}", built.error()));
    // on_ready can be captured by reference because run blocks inside this call. At Ready the
    // caller's hook goes first, then the program's own handler, which gets the other events too.
    int code = (*built)->run([&on_ready](shell::App& app, shell::RunEventKind kind) {
        if (kind == shell::RunEventKind::Ready && on_ready) on_ready(app);
        handle_run_event(app, kind);
    });
    release_log_guard();  // queued lines reach the file before the process ends
    // std::exit does not unwind this function, so locals such as `built` are not destroyed.
    // Clean-up that has to happen must be called above, as the log release is.
    std::exit(code);
}

}  // namespace app
