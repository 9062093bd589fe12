#pragma once

#include <string>

#include "shell/shell.hpp"

namespace shell {

// Opens an address with the desktop's default handler for its scheme. The address is
// handed over as one argument, never through a shell; the error is the desktop's text.
Result<void> open_with_default_handler(const std::string& uri);

}  // namespace shell
