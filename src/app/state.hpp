#pragma once

#include <chrono>
#include <optional>

#include "app/lock.hpp"
#include "config/model.hpp"
#include "diagnostics/store.hpp"
#include "overlay/mode.hpp"

namespace app {

// The state every subsystem shares, one mutex per part.
struct AppState {
    Guarded<config::AppConfig> config{config::startup_config()};
    Guarded<std::optional<std::chrono::steady_clock::time_point>> penetration_grace_until;
    Guarded<diagnostics::DiagnosticsStore> diagnostics;
    Guarded<overlay::OverlayMode> overlay_mode{overlay::OverlayMode::Hidden};
    Guarded<bool> whiteboard_active{false};
};

}  // namespace app
