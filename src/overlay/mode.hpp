/*
 * Defines the overlay's four modes and converts them to and from their text names. mode_from_name
 * searches through mode_name, so the spelling exists in one place only.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace overlay {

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
    // Reached only by a value outside the four modes, for example one cast from a number.
    return "hidden";
}

constexpr std::optional<OverlayMode> mode_from_name(std::string_view name) {
    for (auto mode : {OverlayMode::Hidden, OverlayMode::Drawing, OverlayMode::Penetration,
                      OverlayMode::Preserved}) {
        // The match is exact and case-sensitive; "Drawing" gives none.
        if (mode_name(mode) == name) return mode;
    }
    return std::nullopt;
}

}  // namespace overlay
