#pragma once

#include <string>

#include "base/result.hpp"

#include "platform/geometry.hpp"

namespace platform {

// Keeps the pointer inside one rectangle (pointer barriers on its four edges).
// Callable from any thread. The confinement dies with the process's display
// connection, so a crash never leaves the pointer trapped.
class CursorConfinement {
  public:
    virtual ~CursorConfinement() = default;
    // Replaces any earlier confinement; a pointer outside the rectangle is moved in.
    virtual base::Result<void> confine(const Rect& area) = 0;
    // Frees the pointer; nothing happens when it was free.
    virtual void release() = 0;
};

}  // namespace platform
