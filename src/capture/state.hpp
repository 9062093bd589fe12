#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "capture/slot.hpp"
#include "config/state.hpp"

namespace capture {

// Logical pixels; sent to the pages as {x, y, width, height}.
struct CaptureRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(const CaptureRect&) const = default;
};

// How the overlay stood when a capture started: outer position and inner size in
// physical pixels, and its mode.
struct SavedOverlayState {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    config::OverlayMode mode = config::OverlayMode::Hidden;
};

// The frozen screen of one capture: RGBA rows top to bottom, no padding.
struct CaptureFrame {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

struct FramePending {};
struct FrameFailed {
    std::string text;
};
struct FrameReady {
    std::shared_ptr<const CaptureFrame> frame;
    std::optional<std::string> preview_path;
};
using FrameContent = std::variant<FramePending, FrameFailed, FrameReady>;

// Where the capture thread publishes the frame once and the copy and pin commands wait.
struct CaptureFrameSlot {
    Slot<FrameContent> content;
    std::atomic<bool> pin_in_flight{false};  // one pin request at a time per capture
};

// What the page hands to a capture: an ink layer to composite over the grab, or (while
// zoomed) its own whole frame.
struct CaptureSubmission {
    std::vector<std::uint8_t> rgba;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t offset_x = 0;  // frame pixels of the layer's top-left corner
    std::uint32_t offset_y = 0;
    bool whole_frame = false;
    // The page canvas the layer was cut from, when the page said; the layer is scaled by
    // frame size / canvas size, so a capped canvas still lands where it was drawn.
    std::uint32_t canvas_width = 0;
    std::uint32_t canvas_height = 0;
};

// One filed entry: the generation it was filed under and the drawing, if the page had one.
struct SubmissionEntry {
    std::uint64_t generation = 0;
    std::optional<CaptureSubmission> content;
};

struct CaptureSession {
    bool restore_foreground = false;
    std::uint64_t foreground_window = 0;  // platform window id; 0 for none
    std::vector<CaptureRect> window_rects;
    std::optional<SavedOverlayState> saved_overlay_state;
    std::shared_ptr<CaptureFrameSlot> frame_slot;
    std::uint64_t generation = 0;
    std::int32_t monitor_origin_x = 0;  // the overlay's outer position, physical pixels
    std::int32_t monitor_origin_y = 0;
    double scale_factor = 1.0;  // as read, not clamped
    CaptureRect default_rect;
    bool refocus_settings = false;
    bool restore_toolbar = false;
    bool bake_ink = false;
    // The captured monitor's size in physical pixels: the largest layer a page may hand in.
    std::uint32_t monitor_width = 0;
    std::uint32_t monitor_height = 0;
};

// The pin windows a zoom capture hid, in the order it hid them.
struct ZoomHiddenPins {
    std::mutex mutex;
    std::vector<std::string> labels;
};

// One per process, created idle at start-up and never dropped. Every step of a capture
// checks that its generation is still current instead of holding a lock across steps.
struct CaptureState {
    Slot<std::optional<CaptureSession>> session;
    std::atomic<bool> active{false};
    std::atomic<std::uint64_t> generation{0};
    std::atomic<bool> revealed{false};
    // The overlay stays mapped but see-through for the grab (a compositor leaves it out of
    // the screen); it turns opaque at the reveal, or at the end.
    std::atomic<bool> see_through{false};
    // A capture that ended hidden left the overlay mapped but see-through until its page
    // has drawn itself without the selection (see `end.cpp`).
    std::atomic<bool> fading_out{false};
    std::atomic<std::uint64_t> acknowledged_generation{0};
    std::atomic<std::uint64_t> prewarm_generation{0};
    Slot<std::optional<SubmissionEntry>> submission;
    ZoomHiddenPins zoom_hidden_pins;
};

}  // namespace capture
