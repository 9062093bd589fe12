/*
 * Brings pin windows on screen, keeps them on top and cleans up after them. A pin is shown either
 * when its page asks through show_pin_window or by the delayed tries of schedule_show_try; both
 * end in reveal_pin_window, or in defer_pin_reveal while a different capture runs. Deferred pins
 * go into the manager's held-back list, which restack_pins walks during the capture. Later steps
 * carry labels rather than windows and look the window up again, because it may have gone in
 * between.
 */
#include "pin/reveal.hpp"

#include <filesystem>
#include <optional>

#include "base/log.hpp"
#include "capture/end.hpp"
#include "capture/handshake.hpp"
#include "capture/state.hpp"
#include "overlay/modes.hpp"
#include "overlay/stacking.hpp"
#include "pin/manager.hpp"
#include "shell/shell.hpp"

namespace pin {
namespace {

// Returns a reference without keeping the shared pointer, so it holds only as long as the app
// keeps the state.
capture::CaptureState& capture_state(shell::App& app) {
    return *app.state<capture::CaptureState>();
}

// A capture of another generation runs: this pin must not pop up over its selection.
bool other_capture_runs(shell::App& app, std::uint64_t generation) {
    auto& state = capture_state(app);
    return state.active.load() && state.generation.load() != generation;
}

// A query that failed counts as no.
bool is_true(const base::Result<bool>& answer) {
    return answer && *answer;
}

// The sleeps add up, so all six steps are posted now, for 40, 130, 280, 520, 920 and 1620 ms. They
// hold the app by reference, which must outlive them.
void spawn_restack(shell::App& app, const std::string& label) {
    milliseconds at{0};
    for (auto sleep : kRestackSleeps) {
        at += sleep;
        app.post_delayed(at, [&app, label] { restack_pin_step(app, label); });
    }
}

// Posts one try at a time and the next only after a false answer, passing on the summed time: 80,
// 300, 1000, 3000. Past the last sleep it just stops.
void schedule_show_try(shell::App& app, const std::string& label, std::uint64_t generation,
                       std::size_t step, milliseconds elapsed) {
    if (step >= kShowRetrySleeps.size()) return;
    elapsed += kShowRetrySleeps[step];
    app.post_delayed(kShowRetrySleeps[step], [&app, label, generation, step, elapsed] {
        if (!try_reveal_pin(app, label, generation, elapsed)) {
            schedule_show_try(app, label, generation, step + 1, elapsed);
        }
    });
}

}  // namespace

base::Result<void> show_pin_window(shell::App& app, shell::Window& caller) {
    const std::string& label = caller.label();
    if (!is_pin_label(label)) return base::fail(base::AppError::other("Not a pin window"));
    auto record = pin_manager(app)->find_pin(label);
    if (!record) return base::fail(base::AppError::other("Pinned image is missing"));
    const std::uint64_t generation = record->generation;
    if (other_capture_runs(app, generation)) {
        // Passes the pin's own generation, not that of the capture now running.
        capture::finish_capture_session(app, generation, false);
        defer_pin_reveal(app, label);
        return {};
    }
    auto revealed = reveal_pin_window(app, caller);
    // The selection stays up until the pin shows: this is how a pinning capture ends.
    capture::finish_capture_session(app, generation, false);
    // Returned only now, so the capture is ended even when the reveal failed.
    return revealed;
}

base::Result<void> reveal_pin_window(shell::App& app, shell::Window& window) {
    const auto mode = overlay::current_mode(app);
    std::shared_ptr<shell::Window> overlay_to_refocus;
    // In drawing mode the overlay may hold the focus; it is remembered before the pin is shown,
    // because afterwards one could no longer tell.
    if (mode == config::OverlayMode::Drawing) {
        auto overlay = app.get_window(capture::kOverlayLabel);
        if (overlay && is_true(overlay->is_visible()) && is_true(overlay->is_focused())) {
            overlay_to_refocus = std::move(overlay);
        }
    }
    // A pin already visible skips the showing and only gets the focus check and the restacking
    // below.
    if (!overlay::is_window_visible(app, window)) {
        overlay::keep_overlay_above_taskbar(app);
        overlay::raise_pin_window(app, window);
        // A value here is the error text; an empty optional means success.
        if (auto failed = overlay::show_without_activate(app, window)) {
            return base::fail(base::AppError::other(*failed));
        }
    }
    // Showing without activation may still move the focus. It then goes back to the overlay, and
    // the pins are raised again in case that brought the overlay forward.
    if (overlay_to_refocus && is_true(window.is_focused())) {
        QUILLORA_TRY(overlay_to_refocus->set_focus());
        overlay::raise_all_pins(app);
    }
    // Set only once the window was really shown, since put_held_pin_on_top uses the mark to decide
    // whether it may show the pin again.
    pin_manager(app)->mark_revealed(window.label());
    overlay::restack_toolbar_above_overlay(app);
    overlay::raise_all_pins(app);
    // Last, so that this pin ends up above the other pins and the toolbar.
    overlay::raise_pin_window(app, window);
    spawn_restack(app, window.label());
    return {};
}

void restack_pin_step(shell::App& app, const std::string& label) {
    auto window = app.get_window(label);
    // A pin closed or hidden since the step was posted is left alone; this step never shows one.
    if (!window || !overlay::is_window_visible(app, *window)) return;
    overlay::keep_overlay_above_taskbar(app);
    overlay::restack_toolbar_above_overlay(app);
    overlay::raise_all_pins(app);
    overlay::raise_pin_window(app, *window);
}

// Starts no thread: the tries run as delayed tasks of the app.
void spawn_pin_show_thread(shell::App& app, const std::string& label, std::uint64_t generation) {
    schedule_show_try(app, label, generation, 0, milliseconds(0));
}

bool try_reveal_pin(shell::App& app, const std::string& label, std::uint64_t generation,
                    milliseconds elapsed) {
    auto window = app.get_window(label);
    // Gone or already visible: the page's own request was faster, or there is nothing left to
    // show.
    if (!window || overlay::is_window_visible(app, *window)) return true;
    logging::warn(logging::kPin, "pin {} still hidden after {}ms; forcing show (gen={})", label,
                  elapsed.count(), generation);
    if (other_capture_runs(app, generation)) {
        capture::finish_capture_session(app, generation, false);
        defer_pin_reveal(app, label);
        // False keeps the tries going: a pin deferred at 80 ms is looked at again at 300 ms, when
        // the other capture may be over.
        return false;
    }
    (void)reveal_pin_window(app, *window);
    capture::finish_capture_session(app, generation, false);
    return true;
}

// Files the pin under the running capture's generation, not its own, because that capture's end is
// what releases it. If no capture is active any more, the pin is neither hidden nor listed.
void defer_pin_reveal(shell::App& app, const std::string& label) {
    auto& state = capture_state(app);
    if (!state.active.load()) return;
    const std::uint64_t current = state.generation.load();
    if (auto window = app.get_window(label)) (void)window->hide();
    pin_manager(app)->hold_back_pin(current, {label});
}

void restack_pins(shell::App& app) {
    auto pins = pin_manager(app);
    const auto warm = pins->warm_pin_label();
    // A copy of the list, so no lock is held during the window calls. Each pin is raised in turn,
    // which leaves the last one listed on top.
    const auto held = pins->held_back();
    if (!held) return;
    for (const auto& label : held->labels) {
        if (warm && label == *warm) continue;
        auto window = app.get_window(label);
        if (!window) continue;
        // A pin that asked to be shown during this capture was never revealed: it stays
        // hidden until the capture ends, as at the capture's start.
        put_held_pin_on_top(app, *pins, label, *window);
    }
}

void put_held_pin_on_top(shell::App& app, PinManager& pins, const std::string& label,
                         shell::Window& window) {
    // A pin never revealed is not shown, yet it still becomes click-through and is raised below.
    if (!overlay::is_window_visible(app, window) && pins.was_revealed(label))
        (void)overlay::show_without_activate(app, window);
    (void)window.set_ignore_cursor_events(true);
    overlay::raise_pin_window(app, window);
}

// The record goes before the window, so on_pin_window_destroyed finds none; a file remembered by
// remember_built is still deleted there.
void close_pin_window(shell::App& app, shell::Window& window) {
    pin_manager(app)->remove_pin_by_label(window.label());
    (void)window.close();
}

void on_pin_window_destroyed(shell::App& app, const std::string& label) {
    // Its page, picture and all, is the pages' garbage now.
    capture::collect_page_garbage_soon(app);
    auto pins = pin_manager(app);
    auto remove = [](const std::string& path) {
        // The error code form does not throw, and a file already gone does no harm.
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    };
    auto built = pins->forget_built(label);
    // Both levels must hold: the label was remembered, and with a file. Otherwise the pin is
    // treated as built warm.
    if (built && *built) {
        pins->remove_pin_by_label(label);
        remove(**built);
        return;
    }
    // Built warm: the file goes with the record it still has; once closed through the
    // registry the record is gone and the file waits for the next start's clean-up.
    pins->clear_warm_pin(label);
    // The shared pointer keeps the path valid while the file is deleted and the record removed.
    if (auto record = pins->find_pin(label)) {
        remove(record->path);
        pins->remove_pin_by_label(label);
    }
}

}  // namespace pin
