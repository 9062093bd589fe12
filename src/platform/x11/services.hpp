#pragma once

#include <memory>

#include "platform/services.hpp"

namespace platform::x11 {

// The X11 services on one connection of their own. Opened before the toolkit
// opens its display. Without a display every query fails and nothing is done.
std::shared_ptr<Services> make_services();

}  // namespace platform::x11
