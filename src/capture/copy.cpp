/*
 * Finishes a capture by cutting the selection out of the frozen frame and handing it to the
 * clipboard or to a pin. capture_copy and capture_pin both take a snapshot of the session, wait
 * for the frame in its slot, crop it and deliver the result. The session lock is held only for
 * short looks, never during the wait, so the capture can end or be replaced meanwhile. Comparing
 * the request's generation with the current one catches that.
 */
#include "capture/copy.hpp"

#include <cmath>
#include <exception>
#include <limits>
#include <variant>

#include <fmt/format.h>

#include "capture/clipboard_writer.hpp"
#include "capture/end.hpp"
#include "capture/peers.hpp"
#include "capture/png.hpp"
#include "capture/services.hpp"
#include "capture/session.hpp"
#include "shell/shell.hpp"

namespace capture {
namespace {

constexpr std::string_view kCancelled = "Capture was cancelled";

tl::unexpected<base::AppError> failure(std::string text) {
    return base::fail(base::AppError::other(std::move(text)));
}

// A frame coordinate from a scaled page coordinate: not a number counts as 0.
std::uint32_t clamp_to(double value, std::uint32_t limit) {
    // Negated on purpose: every comparison with NaN is false, so NaN ends up here together with
    // zero and the negatives.
    if (!(value > 0)) return 0;
    // Tested before the conversion, because converting a double that does not fit the integer type
    // is undefined.
    if (value >= double(limit)) return limit;
    return std::uint32_t(value);
}

// The near edge of one axis; a side that makes the sum not a number leaves the coordinate.
double near_edge(double start, double side) {
    // A selection dragged left or up has a negative side: start 300 with side -120 has its near
    // edge at 180.
    const double end = start + side;
    return std::isnan(end) ? start : std::min(start, end);
}

// Desktop position of a page coordinate: origin 1920, near 100.5 and scale 1.25 give 125.625,
// rounded to 126, so 2046.
std::int32_t placement_axis(std::int32_t origin, double near, double scale) {
    const double product = std::round(near * scale);  // half away from zero
    double moved = std::isnan(product) ? 0.0 : product;
    // Limited while still a double, so the conversion below is defined even for infinity. The sum
    // is then made in 64 bits and limited again, as origin and offset together can leave the
    // 32-bit range.
    moved = std::clamp(moved, double(std::numeric_limits<std::int32_t>::min()),
                       double(std::numeric_limits<std::int32_t>::max()));
    const std::int64_t sum = std::int64_t(origin) + std::int64_t(moved);
    return std::int32_t(std::clamp<std::int64_t>(sum, std::numeric_limits<std::int32_t>::min(),
                                                 std::numeric_limits<std::int32_t>::max()));
}

bool still_current(shell::App& app, std::uint64_t generation) {
    return is_capture_generation_current(*app.state<CaptureState>(), generation);
}

// The frozen frame of the request's capture, cut to the selection; a thrown failure of
// the work itself is reported under the task's own text.
base::Result<platform::RgbaImage> wait_and_crop(shell::App& app, const CaptureSnapshot& snapshot,
                                                const FinishRequest& request,
                                                std::string_view task_text) {
    // Exceptions, such as running out of memory for the crop, become ordinary errors here, so
    // callers handle one kind of failure.
    try {
        auto frame = wait_capture_frame(*snapshot.frame_slot, *capture_services(app).clock);
        if (!frame) return failure(frame.error());
        auto cropped = crop_selection(**frame, request.selection, request.viewport_width,
                                      request.viewport_height);
        if (!cropped) return failure(cropped.error());
        return std::move(*cropped);
    } catch (const std::exception& error) {
        return failure(fmt::format("{}: {}", task_text, error.what()));
    }
}

}  // namespace

tl::expected<CropBox, std::string> crop_box(std::uint32_t frame_width, std::uint32_t frame_height,
                                            const SelectionRect& selection, double viewport_width,
                                            double viewport_height) {
    // Negated so that NaN is refused as well; a viewport of 0 would divide by zero below.
    if (!(viewport_width > 0) || !(viewport_height > 0)) {
        return tl::unexpected(std::string("Invalid capture viewport"));
    }
    // The magnitude counts, since a side is negative when the drag went left or up.
    if (!(std::abs(selection.width) >= 1) || !(std::abs(selection.height) >= 1)) {
        return tl::unexpected(std::string("Selection is empty"));
    }
    const double left = near_edge(selection.x, selection.width);
    const double top = near_edge(selection.y, selection.height);
    const double right = left + std::abs(selection.width);
    const double bottom = top + std::abs(selection.height);
    // The ratio of frame to viewport, taken for each axis by itself. A 1920-wide frame in a
    // 1280-wide viewport gives 1.5, so a selection from 10.5 to 110.5 covers 15.75 to 165.75 and
    // becomes columns 15 up to, but not including, 166.
    const double sx = double(frame_width) / viewport_width;
    const double sy = double(frame_height) / viewport_height;
    // Near edges round down and far edges up, so a pixel the selection touches only in part is
    // included. Clamping cuts off what lies outside the frame.
    CropBox box{clamp_to(std::floor(left * sx), frame_width),
                clamp_to(std::floor(top * sy), frame_height),
                clamp_to(std::ceil(right * sx), frame_width),
                clamp_to(std::ceil(bottom * sy), frame_height)};
    // Also catches a selection wholly outside the frame, whose two edges clamp to the same value.
    if (box.x1 < box.x0 + 2 || box.y1 < box.y0 + 2) {
        return tl::unexpected(std::string("Selection is too small"));
    }
    return box;
}

tl::expected<platform::RgbaImage, std::string> crop_selection(const CaptureFrame& frame,
                                                              const SelectionRect& selection,
                                                              double viewport_width,
                                                              double viewport_height) {
    auto box = crop_box(frame.width, frame.height, selection, viewport_width, viewport_height);
    if (!box) return tl::unexpected(box.error());
    platform::RgbaImage out{box->x1 - box->x0, box->y1 - box->y0, {}};
    const std::size_t row = std::size_t(out.width) * 4;
    // Only the selected rows are read; the frame itself is never copied. Appended rather
    // than written over zeros: a whole 4K frame is a pass over memory less.
    out.rgba.reserve(row * out.height);
    for (std::uint32_t y = 0; y < out.height; ++y) {
        // The frame's own width is the stride here, not the width of the crop. The frame has to
        // hold all its width * height * 4 bytes, which is not checked.
        const auto from = frame.rgba.begin() +
                          std::ptrdiff_t((std::size_t(box->y0 + y) * frame.width + box->x0) * 4);
        out.rgba.insert(out.rgba.end(), from, from + std::ptrdiff_t(row));
    }
    return out;
}

tl::expected<std::shared_ptr<const CaptureFrame>, std::string> wait_capture_frame(
    CaptureFrameSlot& slot, Clock& clock) {
    // The wait releases this lock while it sleeps, which is how the capturing side gets to store
    // its result.
    auto guard = slot.content.lock();
    if (guard.poisoned()) return tl::unexpected(std::string("Screen capture lock poisoned"));
    // Fixed once before the loop, so repeated wake-ups cannot stretch the total wait.
    const auto deadline = clock.now() + kFrameWait;
    while (std::holds_alternative<FramePending>(*guard)) {
        // A spurious or early wake-up loops; the deadline stays.
        if (!clock.wait_until(slot.content.condition(), guard.lock(), deadline) &&
            std::holds_alternative<FramePending>(*guard)) {
            // Reached only if the deadline passed and the slot is still pending; a frame that
            // arrives just at the deadline is still used.
            return tl::unexpected(std::string("Screen capture timed out"));
        }
        // Checked after each wake-up too, because the lock was free during the wait and its holder
        // may have failed then.
        if (guard.poisoned()) return tl::unexpected(std::string("Screen capture lock poisoned"));
    }
    if (const auto* failed = std::get_if<FrameFailed>(&*guard)) {
        return tl::unexpected(failed->text);
    }
    // Pending and failed are ruled out by now, so this get cannot throw. The frame is handed on by
    // shared pointer and its pixels are not copied.
    return std::get<FrameReady>(*guard).frame;
}

std::optional<CaptureSnapshot> capture_snapshot(CaptureState& state) {
    auto guard = state.session.lock();
    // A poisoned lock is treated like no capture at all, so callers have one case to handle.
    if (guard.poisoned() || !*guard) return std::nullopt;
    const CaptureSession& session = **guard;
    // Copied out so that callers can wait for the frame without holding the session lock.
    return CaptureSnapshot{session.frame_slot, session.monitor_origin_x, session.monitor_origin_y,
                           session.scale_factor};
}

// Places the selection's top-left corner on the desktop. It uses the session's scale factor,
// whereas the crop uses the ratio of frame to viewport.
PinPlacement pin_placement(const CaptureSnapshot& snapshot, const SelectionRect& selection) {
    const double left = near_edge(selection.x, selection.width);
    const double top = near_edge(selection.y, selection.height);
    return {snapshot.scale_factor, placement_axis(snapshot.origin_x, left, snapshot.scale_factor),
            placement_axis(snapshot.origin_y, top, snapshot.scale_factor)};
}

base::Result<void> capture_copy(shell::App& app, const FinishRequest& request) {
    auto snapshot = capture_snapshot(*app.state<CaptureState>());
    if (!snapshot) return failure("No active capture");
    // A failure here or at any later step before the end returns early, without finishing the
    // session, so a failed copy does not close the capture.
    auto cropped = QUILLORA_TRY(wait_and_crop(app, *snapshot, request, "Capture copy task failed"));
    tl::expected<std::vector<std::uint8_t>, std::string> png;
    // Encoding has its own handler, so an exception in it is reported as an encoding failure and
    // not as a failed crop.
    try {
        png = encode_png(cropped.rgba, cropped.width, cropped.height);
    } catch (const std::exception& error) {
        return failure(fmt::format("Capture encode task failed: {}", error.what()));
    }
    if (!png) return failure(fmt::format("Failed to encode PNG: {}", png.error()));
    // A copy for a capture that ended or was replaced meanwhile never reaches the clipboard.
    if (!still_current(app, request.generation)) return failure(std::string(kCancelled));
    QUILLORA_TRY(copy_png_to_clipboard(app, std::move(*png)));
    // Comes last, once the image is on the clipboard, and runs on the main thread. The generation
    // is passed along to say which capture is meant.
    app.run_on_main_and_wait([&] { finish_capture_session(app, request.generation, false); });
    return {};
}

base::Result<void> capture_pin(shell::App& app, const FinishRequest& request) {
    auto& state = *app.state<CaptureState>();
    auto snapshot = capture_snapshot(state);
    if (!snapshot) return failure("No active capture");
    bool idle = false;
    // Only one request can change the flag from false to true. A second one, from a double click
    // for example, returns success at once and does not pin again.
    if (!snapshot->frame_slot->pin_in_flight.compare_exchange_strong(idle, true)) {
        return {};  // the running request does the work
    }
    // Every way out lets the user try again, but a pin handed over keeps the flag: the
    // capture ends with that pin.
    struct Release {
        CaptureFrameSlot& slot;
        bool handed_over = false;
        // Runs on each return and on an exception, so no early exit has to clear the flag itself.
        ~Release() {
            if (!handed_over) slot.pin_in_flight.store(false);
        }
    } release{*snapshot->frame_slot};

    if (!still_current(app, request.generation)) return failure(std::string(kCancelled));
    {
        // The session may have been replaced between the snapshot and the generation check.
        // Comparing slots makes sure the frame about to be cropped belongs to the session that is
        // current now. The inner scope releases the lock before the long wait.
        auto guard = state.session.lock();
        if (guard.poisoned() || !*guard || (*guard)->frame_slot != snapshot->frame_slot) {
            return failure(std::string(kCancelled));
        }
    }
    auto cropped = QUILLORA_TRY(wait_and_crop(app, *snapshot, request, "Capture pin task failed"));
    const PinPlacement placement = pin_placement(*snapshot, request.selection);
    auto& peers = *app.state<CapturePeers>();
    // The pin function is an optional hook; when it is not set, the request fails and the flag is
    // released.
    if (!peers.pin_crop) return failure("Not available in this build yet: pinned images");
    QUILLORA_TRY(peers.pin_crop(app, request.generation, cropped, placement.scale_factor,
                                placement.x, placement.y));
    // Set only after the pin was accepted; any earlier and a failed pin would keep the flag and
    // block another try.
    release.handed_over = true;
    return {};
}

}  // namespace capture
