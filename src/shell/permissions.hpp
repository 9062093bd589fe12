#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/context.hpp"

namespace shell {

// Text with which a refused page call rejects.
std::string refusal_text(std::string_view operation, std::string_view window_label);

// Whether a page in the given window may call the shell operation.
bool is_allowed(std::span<const Permission> table, std::string_view operation,
                std::string_view window_label);

// Where the table and the served operations disagree: a grant that nothing serves, or
// an operation served but never granted (dead to every page). Empty when they agree.
std::vector<std::string> permission_mismatches(std::span<const Permission> table,
                                               std::span<const std::string> served);

}  // namespace shell
