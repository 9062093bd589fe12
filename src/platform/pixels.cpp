#include "platform/pixels.hpp"

#include <cstring>

namespace platform {
namespace {

// Word-wise so the compiler can vectorise the row (a 4K frame in a few milliseconds rather
// than tens); memcpy keeps it free of alignment rules.
template <bool Swap>
[[gnu::optimize("O3")]] void convert_row(const std::uint8_t* in, std::uint32_t width,
                                         std::uint8_t* out) {
    for (std::uint32_t x = 0; x < width; ++x) {
        std::uint32_t p;
        std::memcpy(&p, in + std::size_t(x) * 4, 4);
        std::uint32_t q;
        if constexpr (Swap) {
            q = ((p >> 16) & 0xffu) | (p & 0xff00u) | ((p & 0xffu) << 16) | 0xff000000u;
        } else {
            q = p | 0xff000000u;
        }
        std::memcpy(out + std::size_t(x) * 4, &q, 4);
    }
}

}  // namespace

void screen_pixels_to_rgba(const std::uint8_t* source, std::size_t stride, std::uint32_t width,
                           std::uint32_t height, PixelOrder order, std::uint8_t* out) {
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* in = source + std::size_t(y) * stride;
        std::uint8_t* row = out + std::size_t(y) * width * 4;
        if (order == PixelOrder::Bgrx) {
            convert_row<true>(in, width, row);
        } else {
            convert_row<false>(in, width, row);
        }
    }
}

}  // namespace platform
