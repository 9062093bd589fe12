#include "commands/dispatcher.hpp"

#include <vector>

#include "shell/worker_pool.hpp"

namespace commands {

std::span<const Command> command_table() {
    // Commands join the table as the subsystems behind them land.
    static const std::vector<Command> table;
    return table;
}

bool dispatch(std::span<const Command> table, shell::App& app, shell::Invoke& invoke,
              shell::ResponderPtr& responder) {
    for (const auto& command : table) {
        if (command.name != invoke.command) continue;
        if (command.runs == Runs::Main) {
            command.body(app, invoke, responder);
        } else {
            // The task owns the whole call; its blocking steps stay off the main thread.
            shell::spawn_blocking([&app, body = command.body, invoke = std::move(invoke),
                                   responder]() mutable { body(app, invoke, responder); });
        }
        return true;
    }
    return false;
}

bool invoke_handler(shell::App& app, shell::Invoke& invoke, shell::ResponderPtr& responder) {
    return dispatch(command_table(), app, invoke, responder);
}

std::string error_to_ipc_string(base::AppError error) {
    return error.display();
}

}  // namespace commands
