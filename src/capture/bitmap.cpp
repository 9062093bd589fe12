/*
 * Converts between raw bitmaps, BMP files and RGBA pictures. A raw bitmap is a BMP file without
 * its 14-byte file header, so bitmap_of_bmp_file and bmp_file_of_bitmap only drop or add that
 * header, while bitmap_to_rgba decodes the pixels. Header fields are read at fixed offsets through
 * small little-endian helpers that do no bounds checks, so each function compares the buffer size
 * first.
 */
#include "capture/bitmap.hpp"

#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

namespace capture {
namespace {

// Put together byte by byte, so neither the machine's byte order nor the buffer's alignment
// matters. The caller makes sure four bytes follow.
std::uint32_t u32_at(std::span<const std::uint8_t> bytes, std::size_t at) {
    return std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8 |
           std::uint32_t(bytes[at + 2]) << 16 | std::uint32_t(bytes[at + 3]) << 24;
}

std::uint16_t u16_at(std::span<const std::uint8_t> bytes, std::size_t at) {
    return std::uint16_t(bytes[at] | bytes[at + 1] << 8);
}

void put_u32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + std::size_t(i)] = std::uint8_t(value >> (8 * i));
}

constexpr std::uint32_t kBitFields = 3;

}  // namespace

tl::expected<PngImage, std::string> bitmap_to_rgba(std::span<const std::uint8_t> bitmap) {
    if (bitmap.size() < kBitmapInfoSize) return tl::unexpected(std::string("DIB buffer too small"));
    const std::uint32_t header = u32_at(bitmap, 0);
    // The header may be longer than 40 bytes, and the pixels follow its stated length. The upper
    // bound also keeps the subtraction in the size check below from wrapping.
    if (header < kBitmapInfoSize || header > bitmap.size()) {
        return tl::unexpected(std::string("Invalid BITMAPINFOHEADER size"));
    }
    const std::uint16_t bits = u16_at(bitmap, 14);
    const std::uint32_t compression = u32_at(bitmap, 16);
    if (compression != 0 || bits != 32) {
        return tl::unexpected(
            fmt::format("Unsupported DIB format: {}bpp, compression {}", bits, compression));
    }
    const auto width = std::int32_t(u32_at(bitmap, 4));
    const auto height = std::int32_t(u32_at(bitmap, 8));
    if (width <= 0 || height == 0) return tl::unexpected(std::string("Invalid DIB size"));
    // Widened before taking the magnitude, because the lowest 32-bit height has no positive
    // counterpart in 32 bits.
    const std::uint64_t rows = std::uint64_t(std::llabs(height));
    const std::uint64_t row_bytes = std::uint64_t(width) * 4;
    // At most 2^31 rows of under 2^33 bytes, so the product fits 64 bits. Checking before the
    // allocation means a header cannot ask for more memory than the pixels that came with it.
    if (bitmap.size() - header < rows * row_bytes) {
        return tl::unexpected(std::string("DIB pixel data truncated"));
    }
    PngImage image{std::uint32_t(width), std::uint32_t(rows), {}};
    try {
        image.rgba.resize(rows * row_bytes);
    } catch (const std::bad_alloc&) {
        return tl::unexpected(std::string("Failed to build image from DIB"));
    }
    const bool bottom_up = height > 0;
    for (std::uint64_t y = 0; y < rows; ++y) {
        // Of three bottom-up rows, output row 0 reads stored row 2. Rows need no padding, as
        // 32-bit pixels already end on a four-byte boundary.
        const std::uint64_t source_row = bottom_up ? rows - 1 - y : y;
        const std::uint8_t* in = bitmap.data() + header + source_row * row_bytes;
        std::uint8_t* out = image.rgba.data() + y * row_bytes;
        for (std::uint64_t x = 0; x < row_bytes; x += 4) {
            // Stored as blue, green, red; the fourth stored byte is ignored and the result made
            // opaque.
            out[x] = in[x + 2];
            out[x + 1] = in[x + 1];
            out[x + 2] = in[x];
            out[x + 3] = 255;
        }
    }
    return image;
}

tl::expected<std::span<const std::uint8_t>, std::string> bitmap_of_bmp_file(
    std::span<const std::uint8_t> file) {
    if (file.size() < kBmpFileHeaderSize + kBitmapInfoSize || file[0] != 'B' || file[1] != 'M') {
        return tl::unexpected(std::string("not a BMP file"));
    }
    // A view into the caller's buffer, valid only as long as that buffer is.
    return file.subspan(kBmpFileHeaderSize);
}

std::vector<std::uint8_t> bmp_file_of_bitmap(std::span<const std::uint8_t> bitmap) {
    // Offset of the pixels from the start of the file. A plain 32-bit bitmap gives 14 + 40 = 54;
    // an 8-bit one with a full palette gives 54 + 256 * 4 = 1078.
    std::uint32_t pixels_at = kBmpFileHeaderSize;
    if (bitmap.size() >= kBitmapInfoSize) {
        const std::uint32_t header = u32_at(bitmap, 0);
        const std::uint16_t bits = u16_at(bitmap, 14);
        const std::uint32_t compression = u32_at(bitmap, 16);
        std::uint32_t colours = u32_at(bitmap, 32);
        // At 8 bits or fewer, a count of 0 stands for the full palette, 2 to the power of bits.
        if (colours == 0 && bits <= 8) colours = 1u << bits;
        // Three colour masks follow a plain information header with bit fields.
        const std::uint32_t masks = compression == kBitFields && header == kBitmapInfoSize ? 12 : 0;
        pixels_at += header + masks + colours * 4;
    }
    std::vector<std::uint8_t> file(kBmpFileHeaderSize + bitmap.size());
    file[0] = 'B';
    file[1] = 'M';
    // The reserved bytes between the size and the pixel offset stay 0 from the vector's
    // construction.
    put_u32(file, 2, std::uint32_t(file.size()));
    put_u32(file, 10, pixels_at);
    std::memcpy(file.data() + kBmpFileHeaderSize, bitmap.data(), bitmap.size());
    return file;
}

}  // namespace capture
