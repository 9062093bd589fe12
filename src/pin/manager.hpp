#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace pin {

// Registry of pinned images by window label "pin-<n>". Records, the pre-created
// window and the held-back list fill in as pinned images land.
struct PinManager {
    std::mutex mutex;
    std::uint64_t counter = 0;
    std::vector<std::string> labels;
    std::optional<std::string> prewarmed;
    std::vector<std::string> held_back;
    std::uint64_t held_back_generation = 0;
};

}  // namespace pin
