/*
 * Keeps pins, toolbar and overlay in order at the top of the window stack, and puts the overlay's
 * saved bounds back after a zoom capture. The order comes from raising windows from the lowest to
 * the highest, each raise going over the one before. Windows without a native id cannot be lifted,
 * and hidden ones are left out. Restoring the bounds restacks at once and again after short
 * delays.
 */
#include "overlay/stacking.hpp"

#include <algorithm>

#include "overlay/geometry.hpp"
#include "overlay/modes.hpp"
#include "overlay/peers.hpp"
#include "overlay/window_ops.hpp"

namespace overlay {
namespace {

// Whether a panel (a dock window) lies above the overlay in the stack, within
// kMaxWindowsAbove windows; the overlay must then be lifted. Without any panel,
// or when the stack cannot be read, it is lifted every time.
bool overlay_needs_lift(shell::App& app, platform::WindowId overlay) {
    // The stack runs from bottom to top, so windows after the overlay lie above it. With [panel,
    // app, overlay, toolbar] no lift is needed; with [app, overlay, panel] or [app, overlay] it
    // is.
    auto& windows = *services(app).windows;
    auto stack = windows.stacking_order();
    if (!stack) return true;
    auto is_dock = [&](platform::WindowId id) {
        auto facts = windows.describe(id);
        return facts && facts->dock;
    };
    auto at = std::find(stack->begin(), stack->end(), overlay);
    if (at == stack->end()) return true;
    auto above_begin = std::next(at);
    // Exactly 256 windows above are still searched; beyond that the lift is cheaper than
    // describing them all.
    if (std::distance(above_begin, stack->end()) > kMaxWindowsAbove) return true;
    if (std::any_of(above_begin, stack->end(), is_dock)) return true;
    // Nothing above is a panel: lift only when there is no panel at all.
    return std::none_of(stack->begin(), at, is_dock);
}

// Labels whose window is gone or not visible are skipped. The shared pointers keep the windows
// alive while the caller raises them.
std::vector<std::shared_ptr<shell::Window>> pin_windows(shell::App& app) {
    const auto& peers = *app.state<OverlayPeers>();
    std::vector<std::string> labels;
    if (peers.pin_labels) labels = peers.pin_labels(app);
    std::vector<std::shared_ptr<shell::Window>> out;
    for (const auto& label : labels) {
        if (auto window = app.get_window(label); window && is_window_visible(app, *window)) {
            out.push_back(std::move(window));
        }
    }
    return out;
}

}  // namespace

void keep_overlay_above_taskbar(shell::App& app) {
    if (current_mode(app) != OverlayMode::Drawing) return;
    auto overlay = overlay_window(app);
    if (!overlay) return;
    auto visible = overlay->is_visible();
    // A failed visibility query counts as not visible.
    if (!visible || !*visible || overlay->native_id() == 0) return;
    if (overlay_needs_lift(app, overlay->native_id())) lift(app, *overlay);
}

void restack_toolbar_above_overlay(shell::App& app) {
    auto toolbar = toolbar_window(app);
    if (!toolbar) return;
    auto visible = toolbar->is_visible();
    if (!visible || !*visible) return;
    auto overlay = overlay_window(app);
    if (overlay) (void)overlay->set_always_on_top(true);
    (void)toolbar->set_always_on_top(true);
    // Without a native id the toolbar could not be lifted, and lifting the overlay alone would
    // cover it.
    if (toolbar->native_id() == 0) return;
    if (overlay) lift(app, *overlay);
    lift(app, *toolbar);
}

void raise_pin_window(shell::App& app, shell::Window& window) {
    (void)window.set_always_on_top(true);
    lift(app, window);
}

void raise_all_pins(shell::App& app) {
    for (auto& window : pin_windows(app)) raise_pin_window(app, *window);
}

// The window system's answer takes precedence: if it cannot describe a window that has a native
// id, the window counts as not visible. The toolkit is asked only when there is no id.
bool is_window_visible(shell::App& app, shell::Window& window) {
    if (auto id = window.native_id(); id != 0) {
        auto facts = services(app).windows->describe(id);
        return facts && facts->viewable;
    }
    auto visible = window.is_visible();
    return visible && *visible;
}

std::optional<std::string> show_without_activate(shell::App& app, shell::Window& window) {
    // Must come before show, since it acts on the mapping that show causes.
    if (auto id = window.native_id(); id != 0) {
        (void)services(app).windows->suppress_focus_on_map(id);
    }
    if (auto shown = window.show(); !shown) return shown.error().display();
    return std::nullopt;
}

void restack_overlay_companions(shell::App& app) {
    keep_overlay_above_taskbar(app);
    restack_toolbar_above_overlay(app);
    raise_all_pins(app);
}

void overlay_restore_delay_thread(shell::App& app) {
    app.post_delayed(kOverlayRestoreDelay, [&app] { restore_overlay_bounds(app); });
}

void restore_overlay_bounds(shell::App& app) {
    auto& rec = records(app);
    // Returning here leaves the saved bounds in place for a later call.
    if (rec.overlay_restore_blocked.load()) return;
    if (rec.saved_overlay_bounds.is_poisoned()) return;
    SavedOverlayBounds saved;
    {
        auto guard = base::lock_or_recover(rec.saved_overlay_bounds);
        saved = *guard;
        // Cleared under the same lock as the copy, so the bounds are used once. They are spent
        // even if the overlay window turns out to be missing.
        guard->valid = false;
    }
    if (!saved.valid) return;
    auto overlay = overlay_window(app);
    if (!overlay) return;
    place_at(app, *overlay, saved.x, saved.y);
    set_physical_size(*overlay, saved.width, saved.height);
    refresh_overlay_geometry(app);
    restack_overlay_companions(app);
    std::chrono::milliseconds at{0};
    for (auto delay : kRestackSettleDelays) {
        // The delays add up, so the repeats run 60, 200 and 500 ms from now.
        at += delay;
        app.post_delayed(at, [&app] { restack_overlay_companions(app); });
    }
}

}  // namespace overlay
