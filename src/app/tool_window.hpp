#pragma once

#include "shell/shell.hpp"

namespace app {

// The overlay as a tool window: off the taskbar and the pager, and kept so whatever
// later changes its state. A failure leaves an ordinary overlay and is logged.
void configure_overlay_tool_window(shell::App& app);

}  // namespace app
