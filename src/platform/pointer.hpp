#pragma once

#include <string>

#include <tl/expected.hpp>

#include "platform/geometry.hpp"

namespace platform {

class Pointer {
  public:
    virtual ~Pointer() = default;
    // Where the pointer is, in root coordinates.
    virtual tl::expected<Point, std::string> position() = 0;
    virtual tl::expected<void, std::string> warp(Point to) = 0;
};

}  // namespace platform
