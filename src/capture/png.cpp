#include "capture/png.hpp"

#include <cstdlib>
#include <limits>
#include <memory>

#include <fmt/format.h>
#include <spng.h>

namespace capture {
namespace {

struct CtxFree {
    void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using Ctx = std::unique_ptr<spng_ctx, CtxFree>;

std::string spng_text(int code) {
    return spng_strerror(code);
}

// Ancillary chunks beyond this are refused: a hostile file cannot make us hold much.
constexpr std::size_t kChunkLimit = 8u * 1024u * 1024u;

}  // namespace

tl::expected<std::vector<std::uint8_t>, std::string> encode_png(std::span<const std::uint8_t> rgba,
                                                                std::uint32_t width,
                                                                std::uint32_t height,
                                                                PngOptions options) {
    if (width == 0 || height == 0) return tl::unexpected(std::string("image has no pixels"));
    if (rgba.size() / 4 / width < height) {
        return tl::unexpected(std::string("pixel buffer is shorter than the image"));
    }
    Ctx ctx(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!ctx) return tl::unexpected(std::string("out of memory"));
    spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
    spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, options.compression_level);
    spng_set_option(ctx.get(), SPNG_FILTER_CHOICE,
                    options.filtering ? SPNG_FILTER_CHOICE_ALL : SPNG_DISABLE_FILTERING);
    spng_ihdr ihdr{};
    ihdr.width = width;
    ihdr.height = height;
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    if (int rc = spng_set_ihdr(ctx.get(), &ihdr)) return tl::unexpected(spng_text(rc));
    const std::size_t length = std::size_t(width) * height * 4;
    if (int rc =
            spng_encode_image(ctx.get(), rgba.data(), length, SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE)) {
        return tl::unexpected(spng_text(rc));
    }
    std::size_t size = 0;
    int error = 0;
    void* buffer = spng_get_png_buffer(ctx.get(), &size, &error);
    if (!buffer) return tl::unexpected(spng_text(error));
    std::vector<std::uint8_t> out(static_cast<std::uint8_t*>(buffer),
                                  static_cast<std::uint8_t*>(buffer) + size);
    std::free(buffer);
    return out;
}

tl::expected<PngImage, std::string> decode_png(std::span<const std::uint8_t> bytes,
                                               std::uint64_t max_pixels) {
    Ctx ctx(spng_ctx_new(0));
    if (!ctx) return tl::unexpected(std::string("out of memory"));
    spng_set_crc_action(ctx.get(), SPNG_CRC_USE, SPNG_CRC_USE);
    spng_set_chunk_limits(ctx.get(), kChunkLimit, kChunkLimit);
    if (int rc = spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size())) {
        return tl::unexpected(spng_text(rc));
    }
    spng_ihdr ihdr{};
    if (int rc = spng_get_ihdr(ctx.get(), &ihdr)) return tl::unexpected(spng_text(rc));
    const std::uint64_t pixels = std::uint64_t(ihdr.width) * ihdr.height;
    if (pixels > max_pixels) {
        return tl::unexpected(
            fmt::format("image of {}x{} pixels is larger than allowed ({} pixels)", ihdr.width,
                        ihdr.height, max_pixels));
    }
    std::size_t length = 0;
    if (int rc = spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &length)) {
        return tl::unexpected(spng_text(rc));
    }
    PngImage image{ihdr.width, ihdr.height, {}};
    image.rgba.resize(length);
    if (int rc = spng_decode_image(ctx.get(), image.rgba.data(), length, SPNG_FMT_RGBA8,
                                   SPNG_DECODE_TRNS)) {
        return tl::unexpected(spng_text(rc));
    }
    return image;
}

tl::expected<std::pair<std::uint32_t, std::uint32_t>, std::string> read_png_size(
    std::span<const std::uint8_t> bytes) {
    Ctx ctx(spng_ctx_new(0));
    if (!ctx) return tl::unexpected(std::string("out of memory"));
    spng_set_crc_action(ctx.get(), SPNG_CRC_USE, SPNG_CRC_USE);
    if (int rc = spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size())) {
        return tl::unexpected(spng_text(rc));
    }
    spng_ihdr ihdr{};
    if (int rc = spng_get_ihdr(ctx.get(), &ihdr)) {
        // A declared side of 0 is an empty image to the caller, not an unreadable one.
        constexpr std::size_t kSides = 16;  // after the signature, chunk length and type
        auto side = [&](std::size_t at) {
            return std::uint32_t(bytes[at]) << 24 | std::uint32_t(bytes[at + 1]) << 16 |
                   std::uint32_t(bytes[at + 2]) << 8 | std::uint32_t(bytes[at + 3]);
        };
        if ((rc == SPNG_EWIDTH || rc == SPNG_EHEIGHT) && bytes.size() >= kSides + 8 &&
            (side(kSides) == 0 || side(kSides + 4) == 0)) {
            return std::pair{side(kSides), side(kSides + 4)};
        }
        return tl::unexpected(spng_text(rc));
    }
    return std::pair{ihdr.width, ihdr.height};
}

}  // namespace capture
