#pragma once

#include <span>

#include "shell/shell.hpp"

namespace app {

// The process entry's one call: builds the shared state and the application on the
// given shell backend and runs its event loop. Never returns.
[[noreturn]] void run(shell::Backend& backend, std::span<const shell::PackedPage> pages);

}  // namespace app
