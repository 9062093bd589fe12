#pragma once

#include <atomic>
#include <cstdint>

namespace capture {

// The capture session state. Sessions, frames and the drawing submission slot
// join it as region capture lands; until then it only reports that no capture runs.
struct CaptureState {
    std::atomic<bool> active{false};
    std::atomic<std::uint64_t> generation{0};
    std::atomic<bool> revealed{false};
    std::atomic<std::uint64_t> acknowledged_generation{0};
    std::atomic<std::uint64_t> prewarm_generation{0};
};

}  // namespace capture
