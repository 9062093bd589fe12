#pragma once

// Keeping the pointer on the overlay's monitor while drawing.

namespace shell {
class App;
}

namespace overlay {

// Records the monitor of the overlay's centre (else the one under the pointer)
// and confines the pointer to it.
void confine_cursor_to_overlay_monitor(shell::App& app);
// Confines the pointer to the recorded rectangle when the record is active.
void reapply_cursor_clip(shell::App& app);
// Frees the pointer and marks the record inactive. Safe from any thread.
void release_cursor_clip(shell::App& app);
// Frees the pointer but keeps the record for reapply_cursor_clip (click-through).
void free_cursor_keep_clip(shell::App& app);
// The overlay's page died: nothing is left to end drawing, so the pointer goes free.
void on_overlay_page_gone(shell::App& app);

}  // namespace overlay
