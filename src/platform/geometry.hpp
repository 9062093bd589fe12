#pragma once

#include <cstdint>

namespace platform {

// Physical pixels of the virtual screen (the X root window), y down.
struct Point {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Rect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;

    std::int64_t right() const { return std::int64_t{left} + width; }
    std::int64_t bottom() const { return std::int64_t{top} + height; }
    bool contains(Point p) const {
        return p.x >= left && p.y >= top && p.x < right() && p.y < bottom();
    }
    // True when this rectangle covers the whole of `inner`.
    bool covers(const Rect& inner) const {
        return left <= inner.left && top <= inner.top && right() >= inner.right() &&
               bottom() >= inner.bottom();
    }
};

// A window of the X display (an XID); 0 is no window.
using WindowId = std::uint64_t;

}  // namespace platform
