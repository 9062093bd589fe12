#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <tl/expected.hpp>

#include "base/result.hpp"
#include "capture/clock.hpp"

namespace shell {
class App;
}

namespace capture {

// What a capture needs of the machine beyond the platform services (the screen and the
// window list are there): handed to the shell as managed state; threads, the folder and
// the system clock in the program, a test clock in unit tests.
struct CaptureServices {
    std::shared_ptr<Clock> clock;
    // Starts a detached thread under the name (cut to what the system allows); the
    // system's error text when no thread could start. Naming never fails a start.
    std::function<base::Result<void>(const std::string& name, std::function<void()> body)>
        spawn_thread;
    // The private temporary image folder, made when missing, or why it is unusable.
    std::function<base::Result<std::filesystem::path>()> image_folder;
};

CaptureServices& capture_services(shell::App& app);

// A detached thread with the default stack, named when the system lets it.
base::Result<void> spawn_named_thread(const std::string& name, std::function<void()> body);

// The real services: the system clock, named threads, the private folder.
std::shared_ptr<CaptureServices> make_capture_services();

}  // namespace capture
