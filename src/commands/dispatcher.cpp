#include "commands/dispatcher.hpp"

#include <vector>

#include "commands/args.hpp"
#include "config/state.hpp"
#include "diagnostics/store.hpp"
#include "shell/worker_pool.hpp"

namespace commands {

namespace {

// Pages record their diagnostic events here; an event that does not decode records nothing.
void append_diagnostic_event(shell::App& app, shell::Invoke& invoke,
                             shell::ResponderPtr responder) {
    Args args(invoke);
    auto value = args.value("event");
    if (!value) return responder->reject(value.error());
    auto event = diagnostics::event_from_json(*value);
    if (!event) return responder->reject(args.invalid("event", event.error().display()));
    diagnostics::record_diagnostic_event(app.state<config::AppState>()->diagnostics,
                                         std::move(*event));
    responder->resolve(nullptr);
}

}  // namespace

std::span<const Command> command_table() {
    // Commands join the table as the subsystems behind them land.
    static const std::vector<Command> table = {
        {"append_diagnostic_event", Runs::Main, append_diagnostic_event},
    };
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
