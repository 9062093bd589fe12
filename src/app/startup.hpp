#pragma once

#include <span>

#include "platform/global_keys.hpp"
#include "shell/shell.hpp"

namespace app {

// The process entry's one call: builds the shared state and the application on the
// given shell backend and runs its event loop. Never returns.
[[noreturn]] void run(shell::Backend& backend, std::span<const shell::PackedPage> pages,
                      std::shared_ptr<platform::GlobalKeys> global_keys);

}  // namespace app
