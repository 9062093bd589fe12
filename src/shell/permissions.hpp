#pragma once

#include <span>
#include <string_view>

#include "shell/context.hpp"

namespace shell {

// Text with which a refused page call rejects.
std::string refusal_text(std::string_view operation, std::string_view window_label);

// Whether a page in the given window may call the shell operation.
bool is_allowed(std::span<const Permission> table, std::string_view operation,
                std::string_view window_label);

}  // namespace shell
