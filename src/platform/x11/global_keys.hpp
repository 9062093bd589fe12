#pragma once

#include <memory>

#include "platform/global_keys.hpp"

namespace platform::x11 {

// Key grabs on the root window over a connection of their own, read by the
// default main context (the main thread). Without a display every registration
// fails with a reason.
std::shared_ptr<GlobalKeys> open_global_keys();

}  // namespace platform::x11
