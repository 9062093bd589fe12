/*
 * Gives the overlay functions a fake application to run against: a test prepares the state, calls
 * an operation with app, and reads back the mode, windows and events. The state objects are shared
 * between the desk and the app, so what a test writes is what the operation sees. The setters
 * write stored values directly, with no event and no window change, which lets a test start in any
 * mode.
 */
#pragma once

// A desktop of two monitors side by side, the shared state, and the overlay
// window, for the overlay's state machines.

#include <string>
#include <vector>

#include <unistd.h>

#include "capture/end.hpp"
#include "capture/state.hpp"
#include "config/state.hpp"
#include "overlay/peers.hpp"
#include "overlay/records.hpp"
#include "pin/manager.hpp"
#include "platform/fake/desktop.hpp"
#include "shell/fake/fake_app.hpp"

namespace overlay_test {

inline constexpr platform::WindowId kOverlayId = 0x100;
inline constexpr platform::Rect kLeft{0, 0, 1920, 1080};
// Starts at x = 1920, where the left monitor ends, so a pointer at x = 2500 is on this one.
inline constexpr platform::Rect kRight{1920, 0, 1920, 1080};

struct Desk {
    shell::fake::FakeApp app;
    platform::fake::FakeDesktop desktop;
    std::shared_ptr<config::AppState> state = std::make_shared<config::AppState>();
    std::shared_ptr<capture::CaptureState> capture = std::make_shared<capture::CaptureState>();
    std::shared_ptr<pin::PinManager> pins = std::make_shared<pin::PinManager>();
    std::shared_ptr<overlay::OverlayRecords> records = std::make_shared<overlay::OverlayRecords>();
    // Owned by the app; null when the desk is built without an overlay.
    shell::fake::FakeWindow* overlay = nullptr;

    explicit Desk(bool with_overlay = true) {
        app.manage(state);
        app.manage(capture);
        app.manage(records);
        app.manage(pins);
        // The program's own readings of the real capture and pin state.
        auto peers = std::make_shared<overlay::OverlayPeers>();
        // The callbacks copy the shared pointers, so they do not depend on the desk's address.
        peers->capture_active = [capture = capture] { return capture->active.load(); };
        peers->pin_labels = [pins = pins](shell::App& app) {
            const auto warm = pins->warm_pin_label();
            std::vector<std::string> labels;
            for (const auto& label : pin::collect_pin_labels(app)) {
                // The manager's warm pin is left out, so the overlay does not count it among the
                // pins.
                if (label != warm) labels.push_back(label);
            }
            return labels;
        };
        peers->settle_capture_fade = capture::settle_fading_overlay;
        app.manage(peers);
        app.manage(desktop.services());
        desktop.monitors->monitors = {{"LEFT", kLeft, 1.0, true}, {"RIGHT", kRight, 1.0, false}};
        desktop.pointer->at = {100, 100};
        if (with_overlay) overlay = add_window("overlay", kOverlayId);
    }

    // Makes the window known on both sides: to the shell by its label, and to the window system by
    // its id. Each window needs its own id, since a second use would overwrite the first one's
    // facts. The shell window starts hidden even when viewable is true.
    shell::fake::FakeWindow* add_window(const std::string& label, platform::WindowId id,
                                        bool viewable = false) {
        shell::WindowOptions options;
        options.label = label;
        options.visible = false;
        (void)app.create_window(options);
        auto* window = app.window(label);
        window->id = id;
        platform::WindowFacts facts;
        // Our own process id marks the window as one of this program's.
        facts.pid = static_cast<std::uint32_t>(::getpid());
        facts.viewable = viewable;
        desktop.windows->facts[id] = facts;
        desktop.windows->stack.push_back(id);
        return window;
    }

    // The lock lasts for this one statement, so an operation called next can take it again.
    void set_mode(config::OverlayMode mode) { *base::lock_or_recover(state->overlay_mode) = mode; }
    config::OverlayMode mode() { return *base::lock_or_recover(state->overlay_mode); }
    void set_whiteboard(bool on) { *base::lock_or_recover(state->whiteboard_active) = on; }
    void set_general(bool preserve, bool toolbar_always) {
        auto config = base::lock_or_recover(state->config);
        config->general.preserve_drawings = preserve;
        config->general.toolbar_visibility =
            toolbar_always ? config::ToolbarVisibility::Always : config::ToolbarVisibility::Space;
    }

    // "name payload" of every event of these names, in order.
    std::vector<std::string> events(const std::vector<std::string>& names) const {
        std::vector<std::string> out;
        for (const auto& event : app.events) {
            for (const auto& name : names) {
                // The payload is written as JSON, so a string keeps its quotes:
                // overlay-mode-changed "drawing". The order is that of the emits, not of the
                // names.
                if (event.event == name) out.push_back(event.event + " " + event.payload.dump());
            }
        }
        return out;
    }
};

}  // namespace overlay_test
