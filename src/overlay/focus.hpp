#pragma once

// Losing the focus while drawing: after a short delay the overlay lets input
// pass, unless the focus went to the toolbar or a grace period runs.

#include <chrono>

namespace shell {
class App;
}

namespace overlay {

inline constexpr std::chrono::milliseconds kFocusLossDelay{120};

// The overlay's window lost the focus (not during a capture).
void on_overlay_focus_lost(shell::App& app);
// Posts check_focus_loss to the main loop kFocusLossDelay from now.
void focus_loss_delay_thread(shell::App& app);
// Main thread: drawing becomes click-through when the focus stayed away.
void check_focus_loss(shell::App& app);

}  // namespace overlay
