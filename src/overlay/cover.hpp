#pragma once

// Covering the monitor under the pointer with the overlay, and giving the
// focus back to a fullscreen application the overlay covered.

#include <optional>
#include <span>
#include <vector>

#include "platform/geometry.hpp"
#include "platform/windows.hpp"

namespace shell {
class App;
}

namespace overlay {

// Sizes the overlay to the monitor under the pointer (one pixel short unless a
// fullscreen application owns that monitor), records that application, and
// leaves the overlay click-through. Drops a pending zoom restore.
void cover_cursor_monitor(shell::App& app);
// Shows the overlay without activating it over the recorded monitor.
void place_overlay_for_drawing(shell::App& app);
// Hands the foreground back to the covered fullscreen window (consumed once).
void return_focus_to_covered_app(shell::App& app);
// Activates the target only while one of our own windows is active, and only
// when the target is viewable and not minimised.
bool restore_foreground_window(shell::App& app, platform::WindowId target,
                               std::span<const platform::WindowId> own_windows);
// The overlay's and the toolbar's native windows, those that have one.
std::vector<platform::WindowId> own_window_ids(shell::App& app);

// Whether a foreground window owns the monitor as a fullscreen application.
bool is_fullscreen_over(const platform::WindowFacts& facts, std::uint32_t own_pid,
                        const platform::Rect& monitor);

// The monitor under the pointer; none when the pointer or monitors cannot be read.
std::optional<platform::Rect> monitor_under_cursor(shell::App& app);

}  // namespace overlay
