#pragma once

// Helpers the overlay's files share: the platform services, the records, our
// windows by label, and physical placement through the shell.

#include <cstdint>
#include <memory>
#include <string_view>

#include "config/state.hpp"
#include "overlay/records.hpp"
#include "platform/services.hpp"
#include "shell/shell.hpp"

namespace overlay {

inline constexpr std::string_view kOverlayLabel = "overlay";
inline constexpr std::string_view kToolbarLabel = "toolbar";

inline platform::Services& services(shell::App& app) {
    return *app.state<platform::Services>();
}
inline OverlayRecords& records(shell::App& app) {
    return *app.state<OverlayRecords>();
}
inline config::AppState& app_state(shell::App& app) {
    return *app.state<config::AppState>();
}

inline std::shared_ptr<shell::Window> overlay_window(shell::App& app) {
    return app.get_window(kOverlayLabel);
}
inline std::shared_ptr<shell::Window> toolbar_window(shell::App& app) {
    return app.get_window(kToolbarLabel);
}

// The window's scale factor, `fallback` when it cannot be read or is not positive.
double scale_or(const shell::Window& window, double fallback);

// The shell places windows in logical pixels; these take physical ones.
void set_physical_position(shell::Window& window, std::int64_t x, std::int64_t y);
void set_physical_size(shell::Window& window, std::int64_t width, std::int64_t height);
// Moves the window through the shell and, when it has one, its native window.
void place_at(shell::App& app, shell::Window& window, std::int64_t x, std::int64_t y);

// Lifts the window to the top of its band when it has a native window.
void lift(shell::App& app, const shell::Window& window);

// Rounds to the nearest integer, halves away from zero, into the i32 range (NaN as 0).
std::int32_t round_to_i32(double value);
// The same into 0 ... 4,294,967,295.
std::uint32_t round_to_u32(double value);

}  // namespace overlay
