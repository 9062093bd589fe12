#pragma once

// Other programs' windows as a test sets them, front-most first.

#include "platform/window_list.hpp"

namespace platform::fake {

class FakeWindowList final : public WindowList {
  public:
    std::vector<PixelRect> snapping_windows() override { return windows; }
    std::optional<PixelRect> work_area() override { return desktop_work_area; }
    std::vector<PixelRect> windows;
    std::optional<PixelRect> desktop_work_area;
};

}  // namespace platform::fake
