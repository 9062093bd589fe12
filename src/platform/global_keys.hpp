#pragma once

#include <functional>
#include <string>

#include "base/result.hpp"

#include "platform/accelerator.hpp"

namespace platform {

enum class KeyState { Pressed, Released };
using KeyHandler = std::function<void(KeyState)>;

// System-wide shortcuts. Every call runs on the main thread (callers on other
// threads post there and wait); handlers are called on the main thread too.
class GlobalKeys {
  public:
    virtual ~GlobalKeys() = default;

    virtual bool is_registered(const Accelerator& accelerator) const = 0;
    // Fails with the system's reason when another program holds the combination.
    virtual base::Result<void> register_key(const Accelerator& accelerator, KeyHandler handler) = 0;
    virtual base::Result<void> unregister_key(const Accelerator& accelerator) = 0;
    virtual base::Result<void> unregister_all() = 0;
};

}  // namespace platform
