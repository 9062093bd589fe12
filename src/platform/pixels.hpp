#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// How a 32-bit screen pixel holds its colours, read as a little-endian word.
enum class PixelOrder { Bgrx, Rgbx };

// Turns rows of 32-bit screen pixels into RGBA with alpha 255, in one pass. The source
// rows may be padded (stride in bytes); the output is not.
void screen_pixels_to_rgba(const std::uint8_t* source, std::size_t stride, std::uint32_t width,
                           std::uint32_t height, PixelOrder order, std::uint8_t* out);

}  // namespace platform
