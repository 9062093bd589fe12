#pragma once

#include <functional>
#include <memory>
#include <span>

#include "platform/services.hpp"
#include "shell/shell.hpp"

namespace app {

// Called on the main thread once the event loop runs, after the setup hook.
using ReadyHook = std::function<void(shell::App&)>;

// Adjusts the generated context before the application is built (test programs only).
using ContextHook = std::function<void(shell::Context&)>;

// The process entry's one call: builds the shared state and the application on the
// given shell backend and platform services and runs its event loop. Never returns.
[[noreturn]] void run(shell::Backend& backend, std::shared_ptr<platform::Services> services,
                      std::span<const shell::PackedPage> pages, ReadyHook on_ready = {},
                      ContextHook adjust_context = {});

}  // namespace app
