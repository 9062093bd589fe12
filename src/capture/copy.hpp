#pragma once

// The two ways a region screenshot finishes: the selected region onto the clipboard, or
// into a pinned image over the region. Both run off the main thread and wait for the
// frozen frame first.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <tl/expected.hpp>

#include "base/result.hpp"

#include "capture/clock.hpp"
#include "capture/state.hpp"
#include "platform/screen_grab.hpp"

namespace shell {
class App;
}

namespace capture {

inline constexpr std::chrono::seconds kFrameWait{10};

// The selection in the overlay page's CSS pixels; a negative side extends left or up.
struct SelectionRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

// What capture_copy and capture_pin are asked.
struct FinishRequest {
    std::uint64_t generation = 0;
    SelectionRect selection;
    double viewport_width = 0;  // the page's inner size when the action ran
    double viewport_height = 0;
};

// Frame pixels [x0, x1) x [y0, y1) of a crop.
struct CropBox {
    std::uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool operator==(const CropBox&) const = default;
};

// The frame pixels a selection covers, partly covered ones included, at least 2 x 2.
tl::expected<CropBox, std::string> crop_box(std::uint32_t frame_width, std::uint32_t frame_height,
                                            const SelectionRect& selection, double viewport_width,
                                            double viewport_height);
// Copies just those rows and columns of the frame.
tl::expected<platform::RgbaImage, std::string> crop_selection(const CaptureFrame& frame,
                                                              const SelectionRect& selection,
                                                              double viewport_width,
                                                              double viewport_height);

// Waits up to 10 s for the capture thread to publish; the frame, or the grab's failure
// text, or why there is none.
tl::expected<std::shared_ptr<const CaptureFrame>, std::string> wait_capture_frame(
    CaptureFrameSlot& slot, Clock& clock);

// What the commands copy out of the session under its lock.
struct CaptureSnapshot {
    std::shared_ptr<CaptureFrameSlot> frame_slot;
    std::int32_t origin_x = 0;  // the capture monitor's, physical pixels
    std::int32_t origin_y = 0;
    double scale_factor = 1.0;
};
std::optional<CaptureSnapshot> capture_snapshot(CaptureState& state);

// Where a pin of the selection lands on the screen, physical pixels: the monitor's
// origin plus the selection's top-left corner scaled, rounded half away from zero.
struct PinPlacement {
    double scale_factor = 1.0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const PinPlacement&) const = default;
};
PinPlacement pin_placement(const CaptureSnapshot& snapshot, const SelectionRect& selection);

// Puts the selected region on the clipboard and ends the capture.
base::Result<void> capture_copy(shell::App& app, const FinishRequest& request);

// Opens the selected region as a pinned image over the region; a second request of the
// same capture while one runs does nothing.
base::Result<void> capture_pin(shell::App& app, const FinishRequest& request);

}  // namespace capture
