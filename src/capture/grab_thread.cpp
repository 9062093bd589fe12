#include "capture/grab_thread.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "base/log.hpp"
#include "capture/backdrop.hpp"
#include "capture/bake.hpp"
#include "capture/handshake.hpp"
#include "capture/preview.hpp"
#include "capture/session.hpp"
#include "overlay/window_ops.hpp"
#include "shell/shell.hpp"

namespace capture {
namespace {

using Ms = std::chrono::milliseconds;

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

// The frame beneath the page is final: shown, and the page told so.
void announce_backdrop(shell::App& app, std::uint64_t g,
                       std::shared_ptr<const shell::Backdrop> picture) {
    if (!picture) return;
    app.run_on_main([&app, g, picture = std::move(picture)] {
        (void)show_capture_backdrop(app, g, picture, true);
    });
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

// Baked and encoded ahead of the page's acknowledgement: nothing of it is seen before the
// frame is published, and the encode no longer waits behind the acknowledgement.
struct Composed {
    std::shared_ptr<CaptureFrame> frame;
    tl::expected<std::vector<std::uint8_t>, std::string> preview;
};

// The grab with the page's drawing applied; a baked frame shows natively at once, before
// its preview is encoded.
Composed compose(shell::App& app, std::uint64_t g, platform::RgbaImage grabbed,
                 const std::optional<CaptureSubmission>& drawing, bool backdrop) {
    auto frame = std::make_shared<CaptureFrame>(
        CaptureFrame{grabbed.width, grabbed.height, std::move(grabbed.rgba)});
    if (drawing) {
        apply_submission(*frame, *drawing);
        if (backdrop)
            announce_backdrop(app, g, backdrop_of(frame->rgba, frame->width, frame->height));
    }
    auto preview = encode_capture_preview(*frame);
    return {std::move(frame), std::move(preview)};
}

void write_preview(shell::App& app, CaptureServices& services, CaptureState& state,
                   CaptureFrameSlot& slot, const Composed& composed, std::uint64_t g) {
    auto path =
        composed.preview
            ? write_capture_preview(*composed.preview, services.image_folder(),
                                    services.clock->utc_now())
            : tl::expected<std::string, std::string>(tl::unexpected(composed.preview.error()));
    if (!path) {
        logging::warn(logging::kCapture, "capture preview write failed: {}", path.error());
        return;
    }
    logging::debug(logging::kCapture, "capture gen={} preview written", g);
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
    // A see-through overlay stays mapped: the sleep is the compositor's time to leave it out.
    if (!params.see_through) wait_until_overlay_hidden(app, clock);
    if (!current()) return;

    platform::ScreenGrab& screen = *overlay::services(app).screen_grab;
    screen.hide_popup_windows();
    auto grabbed = screen.grab(params.monitor);
    if (grabbed) {
        logging::debug(logging::kCapture, "capture gen={} grabbed {}x{}", g, grabbed->width,
                       grabbed->height);
    } else {
        logging::debug(logging::kCapture, "capture gen={} grab: {}", g, grabbed.error());
    }

    // The grab is beneath the page before the overlay shows again, so that its first paint
    // already has the frozen screen (a whole-screen paint less), and the page hears of it
    // before the start notice, so that it lays out its selection at once. Drawings to bake
    // stay on the page above it until the baked frame takes its place.
    std::shared_ptr<const shell::Backdrop> still;
    if (params.backdrop && grabbed)
        still = backdrop_of(grabbed->rgba, grabbed->width, grabbed->height);
    app.run_on_main([&app, g, bake = params.bake_ink, still] {
        if (still) (void)show_capture_backdrop(app, g, still, !bake);
        deferred_capture_reveal(app, g, bake);
    });

    if (grabbed && is_uniformly_black(RgbaView{grabbed->rgba, grabbed->width, grabbed->height})) {
        logging::warn(logging::kCapture,
                      "capture gen={} is uniformly black even with the overlay hidden", g);
    }
    std::optional<CaptureSubmission> drawing;
    if (params.bake_ink) drawing = wait_ui_submission(state, clock, g, kFirstInkWait).content;
    std::optional<Composed> composed;
    if (grabbed && (!params.bake_ink || drawing) && current()) {
        composed = compose(app, g, std::move(*grabbed), drawing, params.backdrop);
    }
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
    if (!current()) return;
    if (!composed) {
        composed = compose(app, g, std::move(*grabbed), drawing, params.backdrop);
        // Nothing to bake after all: the grab beneath the page is the frame.
        if (!drawing && params.backdrop) announce_backdrop(app, g, still);
    }
    if (!current()) return;
    store_capture_frame(*params.frame_slot, FrameReady{composed->frame, std::nullopt});
    if (current()) announce_buffer_ready(app, g);
    if (current()) write_preview(app, services, state, *params.frame_slot, *composed, g);
}

}  // namespace capture
