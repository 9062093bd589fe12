#pragma once

#include <memory>

#include "platform/clipboard.hpp"

namespace platform::x11 {

// The CLIPBOARD selection held through the toolkit's clipboard on the main loop, which
// answers TARGETS and TIMESTAMP and sends large transfers in INCR pieces. Usable once
// the toolkit is up; one for the whole process.
std::shared_ptr<Clipboard> make_clipboard();

}  // namespace platform::x11
