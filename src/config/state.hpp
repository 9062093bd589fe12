#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/lock.hpp"
#include "config/model.hpp"
#include "diagnostics/store.hpp"

namespace config {

// The overlay's mode. Its switches belong to the overlay; the value lives here, in the
// state every subsystem shares.
enum class OverlayMode : std::uint8_t { Hidden = 0, Drawing = 1, Penetration = 2, Preserved = 3 };

constexpr std::string_view mode_name(OverlayMode mode) {
    switch (mode) {
        case OverlayMode::Hidden:
            return "hidden";
        case OverlayMode::Drawing:
            return "drawing";
        case OverlayMode::Penetration:
            return "penetration";
        case OverlayMode::Preserved:
            return "preserved";
    }
    return "hidden";
}

constexpr std::optional<OverlayMode> mode_from_name(std::string_view name) {
    for (auto mode : {OverlayMode::Hidden, OverlayMode::Drawing, OverlayMode::Penetration,
                      OverlayMode::Preserved}) {
        if (mode_name(mode) == name) return mode;
    }
    return std::nullopt;
}

// The state every subsystem shares, one mutex per part.
struct AppState {
    base::Guarded<AppConfig> config{startup_config()};
    base::Guarded<std::optional<std::chrono::steady_clock::time_point>> penetration_grace_until;
    base::Guarded<diagnostics::DiagnosticsStore> diagnostics;
    base::Guarded<OverlayMode> overlay_mode{OverlayMode::Hidden};
    base::Guarded<bool> whiteboard_active{false};
};

}  // namespace config
