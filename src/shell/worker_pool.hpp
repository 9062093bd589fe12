#pragma once

#include <functional>

namespace shell {

// Runs blocking work on the process's worker pool, never on the main thread.
void spawn_blocking(std::function<void()> work);

}  // namespace shell
