#include "pin/capture_hold.hpp"

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "capture/peers.hpp"
#include "capture/state.hpp"
#include "overlay/stacking.hpp"
#include "pin/manager.hpp"
#include "shell/shell.hpp"

namespace pin {

// Pins show in the screenshot: visible, click-through, on top, held back until the end.
void hold_back_pins(shell::App& app, std::uint64_t g) {
    auto pins = app.state<pin::PinManager>();
    std::vector<std::string> labels;
    std::vector<std::string> held;
    std::optional<std::string> warm;
    {
        std::lock_guard lock(pins->mutex);
        warm = pins->prewarmed;
        held = std::move(pins->held_back);
        pins->held_back.clear();
        labels = pins->labels;
    }
    for (const auto& label : labels) {
        if (warm && label == *warm) continue;
        auto window = app.get_window(label);
        if (!window) continue;
        if (!overlay::is_window_visible(app, *window))
            (void)overlay::show_without_activate(app, *window);
        (void)window->set_ignore_cursor_events(true);
        overlay::raise_pin_window(app, *window);
        if (std::find(held.begin(), held.end(), label) == held.end()) held.push_back(label);
    }
    std::lock_guard lock(pins->mutex);
    pins->held_back = std::move(held);
    pins->held_back_generation = g;
}

// The unused pre-created pin window goes; one that a pin took over stays with it.
void drop_unused_warm_pin(shell::App& app) {
    auto pins = app.state<pin::PinManager>();
    std::optional<std::string> unused;
    {
        std::lock_guard lock(pins->mutex);
        if (!pins->prewarmed) return;
        const bool taken = std::find(pins->labels.begin(), pins->labels.end(), *pins->prewarmed) !=
                           pins->labels.end();
        if (!taken) unused = pins->prewarmed;
        pins->prewarmed.reset();
    }
    if (unused) {
        if (auto window = app.get_window(*unused)) (void)window->destroy();
    }
}

// Pins held back for this capture take input again and show; with a newer capture
// running they stay held back for it.
void release_held_back_pins(shell::App& app, std::uint64_t g) {
    auto pins = app.state<pin::PinManager>();
    capture::CaptureState& state = *app.state<capture::CaptureState>();
    std::vector<std::string> labels;
    {
        std::lock_guard lock(pins->mutex);
        if (pins->held_back_generation != g) return;
        labels = std::move(pins->held_back);
        pins->held_back.clear();
    }
    for (std::size_t i = 0; i < labels.size(); ++i) {
        if (state.active.load()) {
            std::lock_guard lock(pins->mutex);
            pins->held_back.assign(labels.begin() + std::ptrdiff_t(i), labels.end());
            pins->held_back_generation = state.generation.load();
            return;
        }
        auto window = app.get_window(labels[i]);
        if (!window) continue;
        (void)window->set_ignore_cursor_events(false);
        (void)overlay::show_without_activate(app, *window);
        (void)window->set_always_on_top(true);
        overlay::raise_pin_window(app, *window);
    }
}

std::vector<std::string> pin_windows(shell::App& app) {
    auto pins = app.state<pin::PinManager>();
    std::lock_guard lock(pins->mutex);
    std::vector<std::string> labels;
    for (const auto& label : pins->labels) {
        if (!pins->prewarmed || label != *pins->prewarmed) labels.push_back(label);
    }
    return labels;
}

void reveal_pin(shell::App& app, const std::string& label) {
    auto window = app.get_window(label);
    if (!window) return;
    (void)overlay::show_without_activate(app, *window);
    (void)window->set_always_on_top(true);
    overlay::raise_pin_window(app, *window);
}

std::shared_ptr<capture::CapturePeers> capture_peers() {
    auto peers = std::make_shared<capture::CapturePeers>();
    peers->hold_back_pins = hold_back_pins;
    peers->drop_unused_warm_pin = drop_unused_warm_pin;
    peers->release_held_back_pins = release_held_back_pins;
    peers->pin_windows = pin_windows;
    peers->reveal_pin = reveal_pin;
    return peers;
}

}  // namespace pin
