#pragma once

// Uncompressed bitmaps in the layout of a BMP file's information header and pixels, the
// form a raw screen copy reaches the clipboard in.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "capture/png.hpp"

namespace capture {

inline constexpr std::size_t kBitmapInfoSize = 40;
inline constexpr std::size_t kBmpFileHeaderSize = 14;

// A raw bitmap (information header, then its pixels) as RGBA with alpha 255: 32 bits per
// pixel, uncompressed; a positive height holds the rows bottom-up, a negative one
// top-down. The error says what does not fit.
tl::expected<PngImage, std::string> bitmap_to_rgba(std::span<const std::uint8_t> bitmap);

// The raw bitmap of a BMP file (the file header dropped), or why it is none.
tl::expected<std::span<const std::uint8_t>, std::string> bitmap_of_bmp_file(
    std::span<const std::uint8_t> file);

// A BMP file holding the raw bitmap as it is.
std::vector<std::uint8_t> bmp_file_of_bitmap(std::span<const std::uint8_t> bitmap);

}  // namespace capture
