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
    // zlib's fastest level over rows filtered one by one: a photo-like 4K frame packs to a
    // third of its size in about a tenth of a second, spread over the cores.
    int compression_level = 1;
    bool filtering = true;
};

// RGBA, 8 bits per channel, rows top to bottom. A large image is encoded in bands of rows
// on several threads at once.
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
