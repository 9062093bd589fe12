#pragma once

#include "shell/shell.hpp"

namespace app {

// The setup hook: runs on the main thread once the overlay window exists.
shell::Result<void> setup_app(shell::App& app);

}  // namespace app
