#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.hpp"

#include "capture/services.hpp"

namespace shell {
class App;
}

namespace capture {

inline constexpr std::string_view kOverlayLabel = "overlay";
// The watchdog's re-sends of the start notice, each counted from the one before.
inline constexpr std::chrono::milliseconds kWatchdogRounds[] = {
    std::chrono::milliseconds(100), std::chrono::milliseconds(270), std::chrono::milliseconds(450)};

// Shows the overlay as the selection UI of capture g; success without effect once g is
// no longer current.
base::Result<void> reveal_capture_overlay(shell::App& app, std::uint64_t generation);

// A capture's see-through overlay turns opaque; nothing when it is not see-through.
void make_capture_overlay_opaque(shell::App& app);

// The start notice, as a DOM event run in the page and then as a bus event.
void notify_capture_started(shell::App& app, std::uint64_t generation, bool bake_ink);

// Main thread, after a grab with the overlay hidden: reveal, notify, start the watchdog.
void deferred_capture_reveal(shell::App& app, std::uint64_t generation, bool bake_ink);

// Repeats the start notice at about 100, 370 and 820 ms until the page acknowledges.
void spawn_capture_ui_watchdog(shell::App& app, std::uint64_t generation);
void capture_ui_watchdog(shell::App& app, CaptureServices& services, std::uint64_t generation);

void emit_generation_to_overlay(shell::App& app, std::string_view event, std::uint64_t generation);
void emit_capture_preview_ready(shell::App& app, const std::string& path, std::uint64_t generation);

// The page's acknowledgement (show_capture_window): reveals first when the overlay is not
// showing yet; the reveal's error text when that fails.
base::Result<void> show_capture_window(shell::App& app, std::uint64_t generation);

}  // namespace capture
