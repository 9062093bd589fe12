#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "shell/shell.hpp"

namespace commands {

enum class Runs { Main, Task };

// One named command: where it runs and its body, which decodes its own arguments.
struct Command {
    std::string_view name;
    Runs runs;
    std::function<void(shell::App&, shell::Invoke&, shell::ResponderPtr)> body;
};

// The commands the pages may call, in the order names are tested.
std::span<const Command> command_table();

// Finds the command by exact name and runs it; false when no command has that name.
bool invoke_handler(shell::App& app, shell::Invoke& invoke, shell::ResponderPtr& responder);

// The same over any table (tests and tools).
bool dispatch(std::span<const Command> table, shell::App& app, shell::Invoke& invoke,
              shell::ResponderPtr& responder);

// The rejection text of a failed command: the error's display text.
std::string error_to_ipc_string(base::AppError error);

}  // namespace commands
