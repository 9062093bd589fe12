/*
 * Declares the command that opens an allowed address outside the application.
 */
#pragma once

#include "commands/reply.hpp"
#include "shell/shell.hpp"

namespace commands {

Reply open_url(shell::App& app, const shell::Invoke& invoke);

}  // namespace commands
