#pragma once

// The overlay's fake desktop with the global keys and the quit path's seams held
// back, for the tests of shortcuts, tray, actions and quit.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/quit.hpp"
#include "diagnostics/store.hpp"
#include "overlay_fixture.hpp"
#include "platform/fake/global_keys.hpp"

struct SpawnedThread {
    std::string name;
    std::function<void()> body;
};

class LifecycleHarness : public overlay_test::Desk {
  public:
    LifecycleHarness() {
        app.manage<platform::GlobalKeys>(keys);
        auto& seams = app::quit_seams();
        seams.spawn = [this](const std::string& name, std::function<void()> body) {
            if (refuse_threads) return false;
            spawned.push_back({name, std::move(body)});
            return true;
        };
        seams.sleep = [this](std::chrono::nanoseconds duration) { slept.push_back(duration); };
        seams.exit_now = [this](int code) { forced_exit = code; };
    }
    ~LifecycleHarness() { app::reset_quit_seams(); }

    // (category, message, reason) of every event recorded so far.
    std::vector<std::vector<std::string>> recorded() {
        std::vector<std::vector<std::string>> out;
        auto store = base::lock_or_recover(state->diagnostics);
        for (const auto& event : store->general_events) {
            std::string reason = event.detail && event.detail->contains("reason")
                                     ? (*event.detail)["reason"].get<std::string>()
                                     : std::string();
            out.push_back({event.category, event.message, reason});
        }
        return out;
    }

    std::shared_ptr<platform::fake::FakeGlobalKeys> keys =
        std::make_shared<platform::fake::FakeGlobalKeys>();
    std::vector<SpawnedThread> spawned;
    std::vector<std::chrono::nanoseconds> slept;
    std::optional<int> forced_exit;
    bool refuse_threads = false;
};
