/*
 * Lets a region capture grab the screen with the pins in it, then gives them back to the user.
 * hold_back_pins raises the pins and stores their labels in the pin manager under generation g;
 * release_held_back_pins takes the list for that g and reveals the windows one by one. If another
 * capture has begun by then, the rest of the list passes to it. capture_peers wraps these
 * functions as callbacks, which is how the capture reaches the pins.
 */
#include "pin/capture_hold.hpp"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "capture/clock.hpp"
#include "capture/peers.hpp"
#include "capture/services.hpp"
#include "capture/state.hpp"
#include "pin/create.hpp"
#include "pin/manager.hpp"
#include "pin/reveal.hpp"
#include "shell/shell.hpp"

namespace pin {

namespace {

constexpr std::chrono::milliseconds kPrewarmAfterAcknowledgement{250};

}  // namespace

void hold_back_pins(shell::App& app, std::uint64_t g) {
    auto pins = pin_manager(app);
    const auto warm = pins->warm_pin_label();
    std::vector<std::string> held;
    // Labels still held from an earlier capture are carried over, since replace_held_back below
    // stores one list under g and they would otherwise never be revealed.
    if (auto old = pins->take_held_back()) held = std::move(old->labels);
    std::vector<std::string> zoom_hidden;
    if (auto& peers = *app.state<capture::CapturePeers>(); peers.zoom_hidden_pins) {
        zoom_hidden = peers.zoom_hidden_pins(app);
    }
    for (const auto& label : collect_pin_labels(app)) {
        if (warm && label == *warm) continue;
        // A pin that a zoom has hidden must stay hidden, so it is not raised here.
        if (std::find(zoom_hidden.begin(), zoom_hidden.end(), label) != zoom_hidden.end()) continue;
        auto window = app.get_window(label);
        if (!window) continue;
        // Shown, so that the grab has it; one whose page is still loading waits, held back,
        // for the capture's end.
        put_held_pin_on_top(app, *pins, label, *window);
        // A carried-over label may turn up again in this loop; the check keeps it from being
        // listed and revealed twice.
        if (std::find(held.begin(), held.end(), label) == held.end()) held.push_back(label);
    }
    pins->replace_held_back({std::move(held), g});
}

void drop_unused_warm_pin(shell::App& app) {
    auto pins = pin_manager(app);
    auto warm = pins->warm_pin_label();
    if (!warm) return;
    // A record under the warm label means the window already holds a pin, so it survives and just
    // the slot is freed.
    if (!pins->find_pin(*warm)) {
        if (auto window = app.get_window(*warm)) (void)window->destroy();
    }
    pins->clear_warm_pin(*warm);
}

void release_held_back_pins(shell::App& app, std::uint64_t g) {
    auto pins = pin_manager(app);
    auto& state = *app.state<capture::CaptureState>();
    auto list = pins->take_held_back_of(g);
    if (!list || list->labels.empty()) return;
    const auto& labels = list->labels;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        // Read again before each window because a capture can start while the loop runs. With
        // labels a, b, c and a start after a, the labels b and c are held for the new generation.
        if (state.active.load()) {
            pins->hold_back_pin(state.generation.load(),
                                {labels.begin() + std::ptrdiff_t(i), labels.end()});
            return;
        }
        auto window = app.get_window(labels[i]);
        if (!window) continue;
        (void)window->set_ignore_cursor_events(false);
        (void)reveal_pin_window(app, *window);
    }
}

std::vector<std::string> pin_windows(shell::App& app) {
    std::vector<std::string> labels;
    for (const auto& window : list_pin_windows(app)) labels.push_back(window->label());
    return labels;
}

void reveal_pin(shell::App& app, const std::string& label) {
    if (auto window = app.get_window(label)) (void)reveal_pin_window(app, *window);
}

std::shared_ptr<capture::CapturePeers> capture_peers() {
    auto peers = std::make_shared<capture::CapturePeers>();
    peers->hold_back_pins = hold_back_pins;
    peers->drop_unused_warm_pin = drop_unused_warm_pin;
    peers->release_held_back_pins = release_held_back_pins;
    peers->pin_windows = pin_windows;
    peers->reveal_pin = reveal_pin;
    peers->zoom_hidden_pins = [](shell::App& app) {
        auto& hidden = app.state<capture::CaptureState>()->zoom_hidden_pins;
        // The labels are copied out under the lock, so the caller can walk them without holding
        // it.
        std::lock_guard lock(hidden.mutex);
        return hidden.labels;
    };
    peers->restack_pins = restack_pins;
    peers->prewarm_pin_window = [](shell::App& app) {
        // A thread that cannot start leaves the pin to a window of its own. Its page loads in
        // the selection page's web process: only once the selection has had time to show,
        // long before anyone can have chosen a region to pin.
        auto& services = capture::capture_services(app);
        (void)services.spawn_thread("quillora-pin-prewarm", [&app, &services] {
            // Sleeps on the new thread; prewarm_pin_window then checks for itself that a capture
            // is still active.
            services.clock->sleep_for(kPrewarmAfterAcknowledgement);
            prewarm_pin_window(app);
        });
    };
    peers->pin_crop = [](shell::App& app, std::uint64_t g, const platform::RgbaImage& image,
                         double scale, std::int32_t x, std::int32_t y) {
        return pin_capture_crop(app, g, image, {scale, x, y});
    };
    return peers;
}

}  // namespace pin
