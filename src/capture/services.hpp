#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <tl/expected.hpp>

#include "capture/clock.hpp"
#include "platform/screen_grab.hpp"
#include "platform/window_list.hpp"

namespace shell {
class App;
}

namespace capture {

// What a capture needs of the machine, handed to the shell as managed state: the real
// screen, threads and folder in the program, fakes and a test clock in unit tests.
struct CaptureServices {
    std::shared_ptr<Clock> clock;
    std::shared_ptr<platform::ScreenGrab> screen_grab;
    std::shared_ptr<platform::WindowList> window_list;
    // Starts a detached thread under the name (cut to what the system allows); the
    // system's error text when no thread could start. Naming never fails a start.
    std::function<tl::expected<void, std::string>(const std::string& name,
                                                  std::function<void()> body)>
        spawn_thread;
    // The private temporary image folder, made when missing; none when it is unusable.
    std::function<std::optional<std::filesystem::path>()> image_folder;
};

CaptureServices& capture_services(shell::App& app);

// A detached thread with the default stack, named when the system lets it.
tl::expected<void, std::string> spawn_named_thread(const std::string& name,
                                                   std::function<void()> body);

// The real services: the X screen, the system clock, named threads, the private folder.
std::shared_ptr<CaptureServices> make_capture_services(
    std::shared_ptr<platform::ScreenGrab> screen_grab,
    std::shared_ptr<platform::WindowList> window_list);

}  // namespace capture
