#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <tl/expected.hpp>

namespace capture {

struct PngImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

struct PngOptions {
    // Screenshots compress well enough without row filters; a low zlib level keeps the
    // encode of a 4K frame near 100 ms.
    int compression_level = 3;
    bool filtering = false;
};

// RGBA, 8 bits per channel, rows top to bottom.
tl::expected<std::vector<std::uint8_t>, std::string> encode_png(std::span<const std::uint8_t> rgba,
                                                                std::uint32_t width,
                                                                std::uint32_t height,
                                                                PngOptions options = {});

// Decodes to RGBA, 8 bits per channel. Images with more than max_pixels pixels are refused
// from their header, before anything is allocated for them.
tl::expected<PngImage, std::string> decode_png(std::span<const std::uint8_t> bytes,
                                               std::uint64_t max_pixels);

// The size an encoded PNG declares, from its signature and header alone.
tl::expected<std::pair<std::uint32_t, std::uint32_t>, std::string> read_png_size(
    std::span<const std::uint8_t> bytes);

}  // namespace capture
