#pragma once

// What the overlay reads of the subsystems that stand above it (capture, pins).
// They call into the overlay; these two readings go the other way, so the
// program's start-up fills them in from the real state objects.

#include <functional>
#include <string>
#include <vector>

namespace overlay {

struct OverlayPeers {
    // Whether a region capture runs; unset: no capture, as without capture state.
    std::function<bool()> capture_active;
    // Labels of the pin windows, without the pre-created one.
    std::function<std::vector<std::string>()> pin_labels;
};

}  // namespace overlay
