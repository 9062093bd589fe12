#pragma once

// The pins' part in a region capture: they show in the shot and are held back from the
// user until the capture ends; a zoom hides them over its view.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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
// What a zoom hides (the pins that show, the pre-created one left out) and shows again.
std::vector<std::string> pin_windows(shell::App& app);
void reveal_pin(shell::App& app, const std::string& label);
// What a zoom hides and shows again.
std::vector<std::string> pin_windows(shell::App& app);
void reveal_pin(shell::App& app, const std::string& label);

// All of them, as the capture calls them.
std::shared_ptr<capture::CapturePeers> capture_peers();

}  // namespace pin
