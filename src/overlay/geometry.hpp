#pragma once

// The overlay's transparency, geometry announcements and the pages' two
// geometry queries.

#include <chrono>
#include <optional>

#include <nlohmann/json.hpp>

namespace shell {
class App;
class Window;
}  // namespace shell

namespace overlay {

struct LogicalBounds {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
};

// Re-announcements after the first one, each delay counted from the one before.
inline constexpr std::chrono::milliseconds kGeometrySettleDelays[] = {
    std::chrono::milliseconds(50), std::chrono::milliseconds(150), std::chrono::milliseconds(500),
    std::chrono::milliseconds(1000), std::chrono::milliseconds(2000)};

void apply_overlay_transparency(shell::Window& window);
void reapply_overlay_transparency(shell::App& app);
void emit_overlay_geometry_changed(shell::App& app);
// Re-applies and announces now, then five more times over 3.7 s.
void refresh_overlay_geometry(shell::App& app);

// The overlay's monitor in logical pixels (physical divided by its scale).
std::optional<LogicalBounds> overlay_monitor_logical_bounds(shell::App& app);
// Command replies: {"left","top","width","height"} or null; {"x","y","screenX","screenY"} or null.
nlohmann::json get_overlay_monitor_logical_bounds(shell::App& app);
nlohmann::json get_overlay_pointer_position(shell::App& app);

}  // namespace overlay
