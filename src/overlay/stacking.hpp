#pragma once

// The order of our windows at the top of the stack: pins, then the toolbar,
// then the overlay, then panels and everything else. Each operation is
// idempotent and ignores failed window operations.

#include <chrono>
#include <optional>
#include <string>

namespace shell {
class App;
class Window;
}  // namespace shell

namespace overlay {

inline constexpr std::chrono::milliseconds kOverlayRestoreDelay{50};
inline constexpr std::chrono::milliseconds kRestackSettleDelays[] = {
    std::chrono::milliseconds(60), std::chrono::milliseconds(140), std::chrono::milliseconds(300)};
// How far up from the overlay the stack is searched for a panel.
inline constexpr int kMaxWindowsAbove = 256;

// In drawing mode: lifts the overlay unless it already lies above every panel.
void keep_overlay_above_taskbar(shell::App& app);
// When the toolbar is visible: the overlay, then the toolbar, to the top.
void restack_toolbar_above_overlay(shell::App& app);
void raise_all_pins(shell::App& app);
void raise_pin_window(shell::App& app, shell::Window& window);
bool is_window_visible(shell::App& app, shell::Window& window);
// Shows the window without giving it the focus; the error text of the show.
std::optional<std::string> show_without_activate(shell::App& app, shell::Window& window);

// keep_overlay_above_taskbar, restack_toolbar_above_overlay, raise_all_pins.
void restack_overlay_companions(shell::App& app);
// 50 ms later, restore_overlay_bounds on the main thread.
void overlay_restore_delay_thread(shell::App& app);
void restore_overlay_bounds(shell::App& app);

}  // namespace overlay
