#pragma once

// Other programs' windows as a test sets them, front-most first.

#include "platform/window_list.hpp"

namespace platform::fake {

class FakeWindowList final : public WindowList {
  public:
    std::vector<PixelRect> snapping_windows() override { return windows; }
    std::vector<PixelRect> windows;
};

}  // namespace platform::fake
