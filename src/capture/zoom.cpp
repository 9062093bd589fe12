/*
 * Reads the screen for a zoom and keeps the pin windows hidden until they are revealed.
 * zoom_capture_task hides them on the main thread and records their labels in the shared
 * zoom_hidden_pins list; reveal_zoom_hidden_pins takes that list and shows them again.
 */
#include "capture/zoom.hpp"

#include <algorithm>

#include "base/log.hpp"
#include "capture/peers.hpp"
#include "capture/services.hpp"
#include "capture/state.hpp"
#include "overlay/window_ops.hpp"
#include "shell/shell.hpp"

namespace capture {

tl::expected<RawFrame, std::string> zoom_capture_task(shell::App& app) {
    Clock& clock = *capture_services(app).clock;
    const auto start = clock.now();
    auto frame = read_screen_region(app, ScreenReadKind::Zoom, true, std::nullopt);
    if (!frame) return frame;
    logging::debug(logging::kZoom, "zoom capture read the screen in {:.1f} ms",
                   std::chrono::duration<double, std::milli>(clock.now() - start).count());
    // Reached only after a successful read; a failed one returns above with this flag and the pins
    // untouched.
    overlay::records(app).overlay_restore_blocked = true;
    auto& peers = *app.state<CapturePeers>();
    if (!peers.pin_windows) return frame;
    // Which pins show is read through the main thread's connection to the desktop.
    app.run_on_main_and_wait([&] {
        auto& hidden = app.state<CaptureState>()->zoom_hidden_pins;
        std::lock_guard lock(hidden.mutex);
        for (const auto& label : peers.pin_windows(app)) {
            if (auto window = app.get_window(label)) (void)window->hide();
            // A second zoom before the reveal may meet the same pin, whose label must stay listed
            // once.
            if (std::find(hidden.labels.begin(), hidden.labels.end(), label) == hidden.labels.end())
                hidden.labels.push_back(label);
        }
    });
    return frame;
}

void reveal_zoom_hidden_pins(shell::App& app) {
    std::vector<std::string> labels;
    {
        auto& hidden = app.state<CaptureState>()->zoom_hidden_pins;
        std::lock_guard lock(hidden.mutex);
        // Swapping empties the shared list and lets the lock end before reveal_pin runs, so the
        // mutex is not held across those calls.
        labels.swap(hidden.labels);
    }
    if (labels.empty()) return;
    auto& peers = *app.state<CapturePeers>();
    if (!peers.reveal_pin) return;
    for (const auto& label : labels) {
        if (app.get_window(label)) peers.reveal_pin(app, label);
    }
}

}  // namespace capture
