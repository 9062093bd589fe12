#pragma once

#include <string>

#include "shell/shell.hpp"

namespace shell {

// Opens an address with the desktop's default handler for its scheme. The address is
// handed over as one argument, never through a shell; the error is the desktop's text.
Result<void> open_with_default_handler(const std::string& uri);

// Shows a file selected in the desktop's file manager (FileManager1 over the session
// bus); without one, opens the folder that holds it.
Result<void> reveal_in_file_manager(const std::string& path);

}  // namespace shell
