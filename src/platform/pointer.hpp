#pragma once

#include <string>

#include "base/result.hpp"

#include "platform/geometry.hpp"

namespace platform {

class Pointer {
  public:
    virtual ~Pointer() = default;
    // Where the pointer is, in root coordinates.
    virtual base::Result<Point> position() = 0;
    virtual base::Result<void> warp(Point to) = 0;
};

}  // namespace platform
