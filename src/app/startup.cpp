#include "app/startup.hpp"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <system_error>

#include <pthread.h>

#include <fmt/format.h>

#include "app/context.hpp"
#include "app/image_scheme.hpp"
#include "app/setup.hpp"
#include "capture/state.hpp"
#include "commands/dispatcher.hpp"
#include "config/file.hpp"
#include "config/state.hpp"
#include "pin/manager.hpp"
#include "platform/paths.hpp"
#include "platform/portable.hpp"
#include "shell/autostart.hpp"

namespace fs = std::filesystem;

namespace app {
namespace {

constexpr std::size_t kContextStack = 8u * 1024u * 1024u;

// Web-view storage: beside the executable in portable mode, else the user's data folder.
std::string web_data_dir() {
    std::error_code error;
    if (const auto& root = platform::portable_root()) {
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

void run(shell::Backend& backend, std::span<const shell::PackedPage> pages) {
    shell::Builder builder;
    builder.web_data_dir = web_data_dir();
    // Plugins start in this order when the application is built.
    std::shared_ptr<shell::Autostart> autostart = std::make_shared<shell::XdgAutostart>(
        shell::autostart_options(std::string(config::kAppIdentifier), "Quillora",
                                 platform::executable_path().value_or("")));
    builder.plugin(shell::autostart_plugin(autostart));
    builder.manage(autostart);
    register_image_scheme(builder);

    builder.manage(std::make_shared<config::AppState>());
    builder.manage(std::make_shared<capture::CaptureState>());
    builder.manage(std::make_shared<pin::PinManager>());

    builder.invoke_handler = commands::invoke_handler;
    builder.setup = setup_app;

    shell::Context context = context_on_big_stack(pages);
    auto built = backend.build(std::move(builder), std::move(context));
    if (!built) shell::fatal(fmt::format("error while building Quillora: {}", built.error()));
    int code = (*built)->run({});
    release_log_guard();  // queued lines reach the file before the process ends
    std::exit(code);
}

}  // namespace app
