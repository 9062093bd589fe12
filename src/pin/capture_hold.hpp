#pragma once

// The pins' part in a region capture: they show in the shot and are held back from the
// user until the capture ends.

#include <cstdint>
#include <memory>

namespace shell {
class App;
}

namespace capture {
struct CapturePeers;
}

namespace pin {

void hold_back_pins(shell::App& app, std::uint64_t generation);
void drop_unused_warm_pin(shell::App& app);
void release_held_back_pins(shell::App& app, std::uint64_t generation);

// All of them, as the capture calls them.
std::shared_ptr<capture::CapturePeers> capture_peers();

}  // namespace pin
