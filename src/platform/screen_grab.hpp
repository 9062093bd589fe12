#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <tl/expected.hpp>

namespace platform {

// A rectangle of the screen in physical pixels, root coordinates.
struct PixelRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// RGBA, rows top to bottom, no padding.
struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

// Reads what is on the screen. Safe to call from any thread at the same time.
class ScreenGrab {
  public:
    virtual ~ScreenGrab() = default;
    // Waits until the display server has handled every earlier request, then copies the
    // rectangle; alpha is 255 everywhere.
    virtual tl::expected<RgbaImage, std::string> grab(PixelRect rect) = 0;
    // The same pixels after `leading` bytes of room in one buffer, so that a header can
    // go in front of a frame without copying the picture again.
    virtual tl::expected<std::vector<std::uint8_t>, std::string> grab_after(PixelRect rect,
                                                                            std::size_t leading) {
        auto image = grab(rect);
        if (!image) return tl::unexpected(image.error());
        std::vector<std::uint8_t> out(leading + image->rgba.size());
        std::copy(image->rgba.begin(), image->rgba.end(), out.begin() + std::ptrdiff_t(leading));
        return out;
    }
    // Hides other programs' tooltip windows, so none is frozen into a screenshot.
    virtual void hide_popup_windows() = 0;
};

}  // namespace platform
