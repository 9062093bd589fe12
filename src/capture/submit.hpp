#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"

#include "capture/state.hpp"

namespace capture {

// The arguments of submit_capture_ink as the page sends them.
struct InkLayerArgs {
    std::optional<std::string> png_base64;
    std::optional<std::string> rgba_base64;
    std::optional<std::uint32_t> width;
    std::optional<std::uint32_t> height;
    std::optional<std::uint32_t> offset_x;
    std::optional<std::uint32_t> offset_y;
    std::optional<std::uint32_t> canvas_width;
    std::optional<std::uint32_t> canvas_height;
};

// Files the overlay page's drawing under the current capture; nothing happens while no
// capture runs. Sizes are checked against the captured screen before anything is
// decoded, so a page can never make us hold more than one screen of pixels.
base::Result<void> submit_capture_ink(CaptureState& state, const InkLayerArgs& args);

// Files the page's own whole frame (raw RGBA, its size in the x-frame-width and
// x-frame-height headers); the snapping rectangles no longer apply to it.
base::Result<void> submit_capture_frame(CaptureState& state, std::vector<std::uint8_t> body,
                                        const std::map<std::string, std::string>& headers);

// A header value as a frame size: visible ASCII or tabs, a decimal u32 once trimmed,
// with an optional leading "+".
std::optional<std::uint32_t> parse_frame_dimension(const std::string& value);

}  // namespace capture
