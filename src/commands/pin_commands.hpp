/*
 * Declares the commands a pin window's page calls for itself; the target comes from the calling
 * window, not from an argument.
 */
#pragma once

#include "commands/reply.hpp"
#include "shell/shell.hpp"

namespace commands {

Reply pin_copy(shell::App& app, const shell::Invoke& invoke);
// Answers true once the file is written, false when no file was chosen.
Reply pin_save(shell::App& app, const shell::Invoke& invoke);
Reply pin_close(shell::App& app, const shell::Invoke& invoke);
Reply get_pin_image(shell::App& app, const shell::Invoke& invoke);
Reply get_pin_data_url(shell::App& app, const shell::Invoke& invoke);
Reply pin_warm_ready(shell::App& app, const shell::Invoke& invoke);
Reply show_pin_window(shell::App& app, const shell::Invoke& invoke);

}  // namespace commands
