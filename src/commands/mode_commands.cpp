#include "commands/mode_commands.hpp"

#include "commands/args.hpp"
#include "commands/services.hpp"
#include "config/state.hpp"

namespace commands {
namespace {

constexpr std::string_view kOverlayModes = "overlay modes";
constexpr std::string_view kZoom = "zoom";

}  // namespace

std::chrono::steady_clock::time_point saturating_deadline(std::chrono::steady_clock::time_point now,
                                                          std::uint64_t milliseconds) {
    using Clock = std::chrono::steady_clock;
    auto room =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::time_point::max() - now);
    if (room.count() < 0 || milliseconds >= static_cast<std::uint64_t>(room.count())) {
        return Clock::time_point::max();
    }
    return now + std::chrono::milliseconds(milliseconds);
}

Reply suppress_penetration(shell::App& app, const shell::Invoke& invoke) {
    Args args(invoke);
    auto duration = args.optional_u64("durationMs");
    if (!duration) return tl::unexpected(duration.error());
    auto services = app.state<Services>();
    auto deadline = saturating_deadline(services->monotonic_now(),
                                        duration->value_or(kDefaultPenetrationGraceMs));
    auto state = app.state<config::AppState>();
    *base::lock_or_recover(state->penetration_grace_until) = deadline;
    return nullptr;
}

Reply set_whiteboard_mode(shell::App& app, const shell::Invoke& invoke) {
    Args args(invoke);
    auto active = args.boolean("active");
    if (!active) return tl::unexpected(active.error());
    auto state = app.state<config::AppState>();
    *base::lock_or_recover(state->whiteboard_active) = *active;
    return nullptr;
}

Reply enter_penetration_mode(shell::App&, const shell::Invoke&) {
    return not_available(kOverlayModes);
}

Reply toggle_penetration_mode(shell::App&, const shell::Invoke&) {
    return not_available(kOverlayModes);
}

Reply exit_penetration_mode(shell::App&, const shell::Invoke&) {
    return not_available(kOverlayModes);
}

Reply exit_drawing(shell::App&, const shell::Invoke&) {
    return not_available(kOverlayModes);
}

Reply toggle_zoom(shell::App&, const shell::Invoke&) {
    return not_available(kOverlayModes);
}

Reply zoom_finish(shell::App&, const shell::Invoke& invoke) {
    Args args(invoke);
    if (auto mode = args.string("restoreMode"); !mode) return tl::unexpected(mode.error());
    return not_available(kOverlayModes);
}

Reply zoom_release_pins(shell::App&, const shell::Invoke&) {
    return not_available(kZoom);
}

}  // namespace commands
