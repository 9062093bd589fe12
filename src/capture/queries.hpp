#pragma once

// What the selection UI asks of the capture in progress: the frozen preview, the
// default selection and the window rectangles it snaps to. Reads only.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"

#include "capture/state.hpp"
#include "platform/pointer.hpp"

namespace capture {

// The preview file of the capture once the frame is ready and the file written.
std::optional<std::string> get_capture_preview(CaptureState& state);

// "data:image/png;base64,…" of a preview file inside the private image folder; anything
// else is "Invalid capture preview path".
base::Result<std::string> capture_preview_data_url(
    const std::string& path, const base::Result<std::filesystem::path>& folder);

std::optional<CaptureRect> get_capture_default_rect(CaptureState& state);
std::optional<std::vector<CaptureRect>> get_capture_window_rects(CaptureState& state);

// The first rectangle holding the point, right and bottom edges left out.
std::optional<CaptureRect> window_rect_at(const std::vector<CaptureRect>& rects, double x,
                                          double y);

// The window under a page point, or under the pointer; none while the capture bakes the
// drawings (they may cover any window).
std::optional<CaptureRect> capture_hover_rect(CaptureState& state, double x, double y);
std::optional<CaptureRect> capture_hover_rect_at_cursor(CaptureState& state,
                                                        platform::Pointer& pointer);

}  // namespace capture
