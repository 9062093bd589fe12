#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "capture/state.hpp"

namespace capture {

// An RGBA picture borrowed for compositing: width × height × 4 bytes, rows top to bottom.
struct RgbaView {
    std::span<const std::uint8_t> rgba;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Composites the layer onto the frame in place, its top-left pixel at (offset_x, offset_y),
// source-over on straight alpha. Only the box of the layer's visible pixels is touched.
void bake_ink(CaptureFrame& frame, RgbaView layer, std::uint32_t offset_x, std::uint32_t offset_y);

// Resamples an RGBA picture with a triangle (linear) filter, on premultiplied colour so
// transparent pixels lend no colour to the edges they blur into.
std::vector<std::uint8_t> resize_rgba(RgbaView source, std::uint32_t width, std::uint32_t height);

// Puts what the page handed over onto the grab: a whole frame replaces (or is stretched
// over) it; an ink layer is baked where it was drawn, scaled by frame size / canvas size
// when the page's canvas was smaller or larger than the frame.
void apply_submission(CaptureFrame& frame, const CaptureSubmission& submission);

// True when no sampled pixel (a 64 × 64 grid) has red, green or blue above 8.
bool is_uniformly_black(RgbaView frame);
bool is_uniformly_black(const CaptureFrame& frame);

}  // namespace capture
