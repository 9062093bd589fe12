#pragma once

// The overlay's desktop of two monitors plus what a capture needs: the capture services
// on a test clock, threads that run only when the test says, and a private folder.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "capture/peers.hpp"
#include "capture/services.hpp"
#include "log_capture.hpp"
#include "overlay_fixture.hpp"
#include "pin/capture_hold.hpp"
#include "unit/fake_clock.hpp"

namespace capture_test {

struct CaptureDesk : overlay_test::Desk {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<capture::CaptureServices> services =
        std::make_shared<capture::CaptureServices>();
    std::vector<std::pair<std::string, std::function<void()>>> threads;
    bool refuse_threads = false;
    TempDir folder;

    CaptureDesk() {
        app.manage(pins);
        // A screen as wide as both monitors, dark grey.
        desktop.screen_grab = std::make_shared<platform::fake::FakeScreenGrab>(
            3840, 1080, std::array<std::uint8_t, 3>{40, 40, 40});
        app.manage(desktop.services());
        services->clock = clock;
        services->spawn_thread = [this](const std::string& name,
                                        std::function<void()> body) -> base::Result<void> {
            if (refuse_threads) {
                return base::fail(base::AppError::other("Resource temporarily unavailable"));
            }
            threads.emplace_back(name, std::move(body));
            return {};
        };
        services->image_folder = [this]() -> base::Result<std::filesystem::path> {
            return folder.path();
        };
        app.manage(services);
        app.manage(pin::capture_peers());
        overlay->position = {0, 0};
        overlay->size = {1920, 1080};
        overlay->options.backdrop = true;  // as the program's overlay: frames show beneath
    }

    // Runs the oldest waiting thread of that name here and now; false when none waits.
    bool run_thread(const std::string& name) {
        for (auto it = threads.begin(); it != threads.end(); ++it) {
            if (it->first != name) continue;
            auto body = std::move(it->second);
            threads.erase(it);
            body();
            return true;
        }
        return false;
    }
    std::size_t waiting(const std::string& name) const {
        std::size_t n = 0;
        for (const auto& [thread, _] : threads) n += thread == name;
        return n;
    }
    std::size_t count(const std::string& event) const {
        std::size_t n = 0;
        for (const auto& e : app.events) n += e.event == event;
        return n;
    }
    std::size_t scripts_with(const std::string& text) const {
        std::size_t n = 0;
        for (const auto& [_, script] : app.scripts) n += script.find(text) != std::string::npos;
        return n;
    }
};

}  // namespace capture_test
