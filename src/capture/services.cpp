#include "capture/services.hpp"

#include <system_error>
#include <thread>

#include <pthread.h>

#include "platform/paths.hpp"
#include "shell/shell.hpp"

namespace capture {

CaptureServices& capture_services(shell::App& app) {
    return *app.state<CaptureServices>();
}

tl::expected<void, std::string> spawn_named_thread(const std::string& name,
                                                   std::function<void()> body) {
    try {
        std::thread thread([name, body = std::move(body)] {
            // Linux keeps 15 bytes of a thread's name; a refused name is not a failure.
            pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
            body();
        });
        thread.detach();
        return {};
    } catch (const std::system_error& error) {
        return tl::unexpected(std::string(error.code().message()));
    }
}

std::shared_ptr<CaptureServices> make_capture_services(
    std::shared_ptr<platform::ScreenGrab> screen_grab,
    std::shared_ptr<platform::WindowList> window_list) {
    auto services = std::make_shared<CaptureServices>();
    services->clock = std::shared_ptr<Clock>(&system_clock(), [](Clock*) {});
    services->screen_grab = std::move(screen_grab);
    services->window_list = std::move(window_list);
    services->spawn_thread = spawn_named_thread;
    services->image_folder = [] { return platform::temp_image_dir(); };
    return services;
}

}  // namespace capture
