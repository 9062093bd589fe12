#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"

#include "platform/geometry.hpp"

namespace platform {

struct Monitor {
    std::string name;
    Rect bounds;         // the whole monitor, physical pixels
    double scale = 1.0;  // physical pixels per logical pixel
    bool primary = false;
};

// The monitors of the display as XRandR lists them (also those made with
// `xrandr --setmonitor`, which GDK does not see).
class Monitors {
  public:
    virtual ~Monitors() = default;
    virtual base::Result<std::vector<Monitor>> list() = 0;
};

enum class MonitorFallback { Exact, Nearest, Primary };

// The monitor that holds the point; without one, the nearest monitor (by
// distance to its rectangle) or the primary one (the first when none is marked).
std::optional<Monitor> monitor_from_point(const std::vector<Monitor>& monitors, Point point,
                                          MonitorFallback fallback);
std::optional<Monitor> primary_monitor(const std::vector<Monitor>& monitors);

}  // namespace platform
