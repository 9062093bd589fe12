/*
 * Picks one monitor out of a list the caller already holds, without asking the display. The first
 * monitor that contains the point wins, and the fallback matters only when none does. An empty
 * list gives nothing under each of the fallbacks.
 */
#include "platform/monitors.hpp"

#include <algorithm>
#include <limits>

namespace platform {
namespace {

// Squared distance from the point to the nearest pixel of the rectangle.
std::int64_t distance_squared(const Rect& rect, Point point) {
    // The range excludes high, so its last pixel is high - 1. For 0 to 1920, the value 1920 is 1
    // away, -5 is 5 away, and 1919 is inside at 0.
    auto axis = [](std::int64_t value, std::int64_t low, std::int64_t high) -> std::int64_t {
        // An empty range has no last pixel, so the distance is measured to its low edge.
        if (high <= low) return value < low ? low - value : value - low;
        if (value < low) return low - value;
        if (value >= high) return value - (high - 1);
        return 0;
    };
    std::int64_t dx = axis(point.x, rect.left, rect.right());
    std::int64_t dy = axis(point.y, rect.top, rect.bottom());
    return dx * dx + dy * dy;
}

}  // namespace

std::optional<Monitor> primary_monitor(const std::vector<Monitor>& monitors) {
    if (monitors.empty()) return std::nullopt;
    auto found = std::find_if(monitors.begin(), monitors.end(),
                              [](const Monitor& monitor) { return monitor.primary; });
    return found != monitors.end() ? *found : monitors.front();
}

std::optional<Monitor> monitor_from_point(const std::vector<Monitor>& monitors, Point point,
                                          MonitorFallback fallback) {
    for (const auto& monitor : monitors) {
        if (monitor.bounds.contains(point)) return monitor;
    }
    switch (fallback) {
        case MonitorFallback::Exact:
            return std::nullopt;
        case MonitorFallback::Primary:
            return primary_monitor(monitors);
        case MonitorFallback::Nearest:
            break;
    }
    const Monitor* nearest = nullptr;
    std::int64_t best = std::numeric_limits<std::int64_t>::max();
    for (const auto& monitor : monitors) {
        std::int64_t distance = distance_squared(monitor.bounds, point);
        // Strictly less, so the monitor listed earlier wins a tie.
        if (distance < best) {
            best = distance;
            nearest = &monitor;
        }
    }
    if (nearest == nullptr) return std::nullopt;
    return *nearest;
}

}  // namespace platform
