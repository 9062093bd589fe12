#include "app/startup.hpp"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <system_error>

#include <pthread.h>

#include <fmt/format.h>

#include "app/context.hpp"
#include "app/events.hpp"
#include "app/portable.hpp"
#include "app/setup.hpp"
#include "app/single_instance.hpp"
#include "app/state.hpp"
#include "capture/state.hpp"
#include "commands/dispatcher.hpp"
#include "pin/manager.hpp"
#include "platform/paths.hpp"

namespace fs = std::filesystem;

namespace app {
namespace {

constexpr std::size_t kContextStack = 8u * 1024u * 1024u;

// Web-view storage: beside the executable in portable mode, else the user's data folder.
std::string web_data_dir() {
    std::error_code error;
    if (const auto& root = portable_root()) {
        fs::path dir = *root / "data" / "webview";
        // A folder that cannot be made leaves the web views on their default storage.
        fs::create_directories(dir, error);
        return error ? std::string() : dir.string();
    }
    if (auto data = platform::data_home()) return (*data / kIdentifier / "webview").string();
    return {};
}

struct ContextJob {
    std::span<const shell::PackedPage> pages;
    std::optional<shell::Context> context;
};

void* build_context(void* data) {
    auto* job = static_cast<ContextJob*>(data);
    job->context = generate_context(job->pages);
    return nullptr;
}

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
    pthread_join(thread, nullptr);
    if (!job.context) {
        std::fprintf(stderr, "The generated application context failed during its creation\n");
        std::exit(101);
    }
    return std::move(*job.context);
}

}  // namespace

void run(shell::Backend& backend, std::span<const shell::PackedPage> pages,
         std::shared_ptr<platform::GlobalKeys> global_keys) {
    shell::Builder builder;
    builder.web_data_dir = web_data_dir();
    // Before every other plugin: a later launch hands over before anything is built.
    builder.plugin(single_instance_plugin(on_second_instance));

    builder.manage(std::make_shared<AppState>());
    builder.manage(std::make_shared<capture::CaptureState>());
    builder.manage(std::make_shared<pin::PinManager>());
    builder.manage<platform::GlobalKeys>(std::move(global_keys));

    builder.invoke_handler = commands::invoke_handler;
    builder.setup = setup_app;
    builder.window_event = handle_window_event;

    shell::Context context = context_on_big_stack(pages);
    auto built = backend.build(std::move(builder), std::move(context));
    if (!built) shell::fatal(fmt::format("error while building Quillora: {}", built.error()));
    int code = (*built)->run(handle_run_event);
    release_log_guard();  // queued lines reach the file before the process ends
    std::exit(code);
}

}  // namespace app
