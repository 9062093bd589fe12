/*
 * Builds the capture's clock, thread and folder services and finds them again in the shell's
 * managed state.
 */
#include "capture/services.hpp"

#include <system_error>
#include <thread>

#include <pthread.h>

#include "platform/private_folder.hpp"
#include "shell/shell.hpp"

namespace capture {

CaptureServices& capture_services(shell::App& app) {
    return *app.state<CaptureServices>();
}

// The thread outlives this call, so it holds its own copies of the name and the body. An exception
// leaving the body would end the program, since the catch below covers the start alone.
base::Result<void> spawn_named_thread(const std::string& name, std::function<void()> body) {
    try {
        std::thread thread([name, body = std::move(body)] {
            // Linux keeps 15 bytes of a thread's name; a refused name is not a failure.
            pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
            body();
        });
        thread.detach();
        return {};
    } catch (const std::system_error& error) {
        return base::fail(base::AppError::other(error.code().message()));
    }
}

std::shared_ptr<CaptureServices> make_capture_services() {
    auto services = std::make_shared<CaptureServices>();
    // The system clock is not owned here, so the deleter does nothing.
    services->clock = std::shared_ptr<Clock>(&system_clock(), [](Clock*) {});
    services->spawn_thread = spawn_named_thread;
    services->image_folder = [] { return platform::private_image_folder(); };
    return services;
}

}  // namespace capture
