#pragma once

// The floating toolbar window "toolbar": created on first use, shown, hidden,
// kept inside the overlay's monitor, and placed as a popup next to the pointer.

#include <chrono>
#include <optional>

namespace shell {
class App;
}

namespace overlay {

inline constexpr double kToolbarWidth = 320;  // logical pixels
inline constexpr double kToolbarHeight = 234;
inline constexpr double kToolbarMinPanel = 64;  // smaller panel sizes are not trusted
inline constexpr double kToolbarMargin = 8;     // from the edges of the monitor
inline constexpr std::chrono::milliseconds kPopupGrace{800};

// The arguments of `set_toolbar_popup`, logical pixels of the virtual screen.
struct ToolbarPopupRequest {
    bool visible = false;
    std::optional<double> x;
    std::optional<double> y;
    std::optional<double> width;
    std::optional<double> height;
};

void ensure_toolbar_window(shell::App& app);
void show_toolbar_window(shell::App& app, bool show);
void hide_toolbar_window(shell::App& app);
bool is_toolbar_focused(shell::App& app);
// The body of the command `set_toolbar_popup` (replies null).
void position_toolbar_popup(shell::App& app, const ToolbarPopupRequest& request);

}  // namespace overlay
