#pragma once

// The overlay's modes and the moves between them. Every operation runs on the
// main thread, returns nothing and reports failures only to the log.

#include <chrono>
#include <cstdint>
#include <string_view>

#include "config/state.hpp"

namespace shell {
class App;
}

namespace overlay {

using config::mode_name;
using config::OverlayMode;

inline constexpr std::chrono::milliseconds kModeGrace{600};
inline constexpr std::chrono::milliseconds kZoomToggleDelay{120};

OverlayMode current_mode(shell::App& app);

void activate_drawing_mode(shell::App& app);
void activate_penetration_mode(shell::App& app);
void leave_penetration_mode(shell::App& app);
void leave_drawing_mode(shell::App& app);
void enter_hidden_mode(shell::App& app);
void enter_preserved_mode(shell::App& app);
void request_zoom_toggle(shell::App& app);
// Posts request_zoom_toggle to the main thread 120 ms from now (the tray's zoom item).
void zoom_toggle_delay_thread(shell::App& app);
// The body of the command `zoom_finish`; the command replies null whatever happens.
void zoom_finish(shell::App& app, std::string_view restore_mode);

// "overlay-mode-changed" with the mode's name, then "toggle-drawing".
void emit_overlay_mode_changed(shell::App& app, OverlayMode mode);
// The drawing page, when it starts following the mode after it changed (loaded late, or
// reloaded), is told the mode it missed.
void tell_late_follower(shell::App& app, const std::string& label, const std::string& event);

// Until the deadline, losing focus does not switch drawing to click-through.
// The deadline saturates at the clock's end instead of overflowing.
std::chrono::steady_clock::time_point grace_deadline(std::chrono::steady_clock::time_point now,
                                                     std::uint64_t duration_ms);
void set_penetration_grace(shell::App& app, std::uint64_t duration_ms);
bool within_penetration_grace(shell::App& app);

}  // namespace overlay
