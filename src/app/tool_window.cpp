/*
 * Asks the shell to keep the overlay a tool window, returning quietly when no overlay exists and
 * with a warning when it has no native id or the request fails.
 */
#include "app/tool_window.hpp"

#include "base/log.hpp"

namespace app {

void configure_overlay_tool_window(shell::App& app) {
    auto overlay = app.get_window("overlay");
    if (!overlay) return;
    if (overlay->native_id() == 0) {
        logging::warn(logging::kVideoCompat, "video-compat: cannot inspect overlay HWND");
        return;
    }
    if (auto kept = overlay->keep_tool_window(); !kept) {
        logging::warn(logging::kVideoCompat,
                      "video-compat: could not configure overlay as a tool window error={}",
                      kept.error().display());
    }
}

}  // namespace app
