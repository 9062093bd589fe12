#include "app/events.hpp"

#include "app/global_shortcuts.hpp"
#include "app/tray.hpp"
#include "overlay/cursor_clip.hpp"

namespace app {

void handle_window_event(shell::App& app, shell::Window& window, shell::WindowEvent& event) {
    const std::string& label = window.label();
    if (event.kind == shell::WindowEventKind::PageGone && label == "overlay") {
        overlay::on_overlay_page_gone(app);
        return;
    }
    if (event.kind == shell::WindowEventKind::CloseRequested &&
        (label == "overlay" || label == "toolbar")) {
        // Both live as long as the process; closing only hides them.
        event.prevent_close = true;
        (void)window.hide();
    }
}

void handle_run_event(shell::App& app, shell::RunEventKind kind) {
    if (kind != shell::RunEventKind::Exit) return;
    unregister_all_shortcuts(app);
    hide_tray_icon(app);
}

}  // namespace app
