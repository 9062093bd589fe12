#include "capture/grab_thread.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "base/log.hpp"
#include "capture/bake.hpp"
#include "capture/handshake.hpp"
#include "capture/preview.hpp"
#include "capture/session.hpp"
#include "overlay/window_ops.hpp"
#include "shell/shell.hpp"

namespace capture {
namespace {

using Ms = std::chrono::milliseconds;

double ms_since(Clock& clock, Clock::Instant start) {
    return std::chrono::duration<double, std::milli>(clock.now() - start).count();
}

// Polls every 5 ms until the overlay says it is not visible; a failing read or a missing
// window ends the wait, as does the time-out.
void wait_until_overlay_hidden(shell::App& app, Clock& clock) {
    const auto deadline = clock.now() + kHiddenWait;
    while (true) {
        auto overlay = app.get_window(kOverlayLabel);
        if (!overlay) return;
        auto visible = overlay->is_visible();
        if (!visible || !*visible) return;
        if (clock.now() >= deadline) return;
        clock.sleep_for(kPollStep);
    }
}

// Polls every 5 ms, for at most a second, until the page acknowledged this capture.
void wait_for_acknowledgement(CaptureState& state, Clock& clock, std::uint64_t g) {
    const auto deadline = clock.now() + kAcknowledgeWait;
    while (state.acknowledged_generation.load() < g) {
        if (!is_capture_generation_current(state, g)) return;
        if (clock.now() >= deadline) return;
        clock.sleep_for(kPollStep);
    }
}

void announce_buffer_ready(shell::App& app, std::uint64_t g) {
    if (app.get_window(kOverlayLabel)) {
        (void)app.eval_script(
            kOverlayLabel,
            fmt::format("window.dispatchEvent(new CustomEvent('quilloro-capture-buffer-ready', "
                        "{{ detail: {{ generation: {} }} }}))",
                        g));
    }
    emit_generation_to_overlay(app, "capture-buffer-ready", g);
}

void write_preview(shell::App& app, CaptureServices& services, CaptureState& state,
                   CaptureFrameSlot& slot, const CaptureFrame& frame, std::uint64_t g) {
    const auto start = services.clock->now();
    auto path = write_capture_preview(frame, services.image_folder(), services.clock->utc_now());
    if (!path) {
        logging::warn(logging::kCapture, "capture preview write failed: {}", path.error());
        return;
    }
    logging::debug(logging::kCapture, "capture gen={} preview written in {:.1f} ms", g,
                   ms_since(*services.clock, start));
    if (!is_capture_generation_current(state, g)) return;
    store_preview_path(slot, *path);
    emit_capture_preview_ready(app, *path, g);
}

}  // namespace

void capture_thread_main(shell::App& app, CaptureServices& services, CaptureThreadParams params) {
    CaptureState& state = *params.state;
    Clock& clock = *services.clock;
    const std::uint64_t g = params.generation;
    auto current = [&] { return is_capture_generation_current(state, g); };

    clock.sleep_for(std::max(Ms(params.delay_ms), kMinimumHideDelay));
    if (!current()) return;
    wait_until_overlay_hidden(app, clock);
    if (!current()) return;

    platform::ScreenGrab& screen = *overlay::services(app).screen_grab;
    screen.hide_popup_windows();
    const auto grab_start = clock.now();
    auto grabbed = screen.grab(params.monitor);
    logging::debug(logging::kCapture, "capture gen={} grabbed {}x{} in {:.1f} ms", g,
                   params.monitor.width, params.monitor.height, ms_since(clock, grab_start));
    if (!grabbed) logging::debug(logging::kCapture, "capture gen={} grab: {}", g, grabbed.error());

    app.run_on_main([&app, g, bake = params.bake_ink] { deferred_capture_reveal(app, g, bake); });

    std::optional<CaptureSubmission> drawing;
    if (params.bake_ink) drawing = wait_ui_submission(state, clock, g, kFirstInkWait).content;
    wait_for_acknowledgement(state, clock, g);
    if (!current()) return;

    if (params.bake_ink && !drawing) {
        drawing = wait_ui_submission(state, clock, g, kLastInkWait).content;
        if (!drawing) {
            logging::warn(logging::kCapture,
                          "bake-ink capture gen={} published without drawing pixels", g);
        }
    }
    if (!grabbed) {
        if (current())
            store_capture_frame(*params.frame_slot, FrameFailed{"Screen capture failed"});
        return;
    }
    auto frame = std::make_shared<CaptureFrame>(
        CaptureFrame{grabbed->width, grabbed->height, std::move(grabbed->rgba)});
    if (is_uniformly_black(*frame)) {
        logging::warn(logging::kCapture,
                      "capture gen={} is uniformly black even with the overlay hidden", g);
    }
    if (!current()) return;
    if (drawing) {
        const auto bake_start = clock.now();
        apply_submission(*frame, *drawing);
        logging::debug(logging::kCapture, "capture gen={} drawing baked in {:.1f} ms", g,
                       ms_since(clock, bake_start));
    }
    if (!current()) return;
    store_capture_frame(*params.frame_slot, FrameReady{frame, std::nullopt});
    if (current()) announce_buffer_ready(app, g);
    if (current()) write_preview(app, services, state, *params.frame_slot, *frame, g);
}

}  // namespace capture
