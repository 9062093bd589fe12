/*
 * Declares the commands through which pages change the overlay's modes and zoom, and the default
 * grace period one of them uses.
 */
#pragma once

#include <chrono>
#include <cstdint>

#include "commands/reply.hpp"
#include "shell/shell.hpp"

namespace commands {

// In milliseconds; applies when the page sends no "durationMs".
inline constexpr std::uint64_t kDefaultPenetrationGraceMs = 800;

Reply suppress_penetration(shell::App& app, const shell::Invoke& invoke);
Reply set_whiteboard_mode(shell::App& app, const shell::Invoke& invoke);
Reply enter_penetration_mode(shell::App& app, const shell::Invoke& invoke);
Reply toggle_penetration_mode(shell::App& app, const shell::Invoke& invoke);
Reply exit_penetration_mode(shell::App& app, const shell::Invoke& invoke);
Reply exit_drawing(shell::App& app, const shell::Invoke& invoke);
Reply toggle_zoom(shell::App& app, const shell::Invoke& invoke);
Reply zoom_finish(shell::App& app, const shell::Invoke& invoke);
// Reveals the pins in any case, but starts an overlay restore only when saved bounds are valid.
Reply zoom_release_pins(shell::App& app, const shell::Invoke& invoke);

}  // namespace commands
