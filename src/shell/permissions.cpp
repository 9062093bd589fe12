#include "shell/permissions.hpp"

#include <fmt/format.h>

namespace shell {
namespace {

// Glob with '*' only, which is all a window pattern uses.
bool matches(std::string_view pattern, std::string_view text) {
    if (pattern.empty()) return text.empty();
    if (pattern.front() == '*') {
        for (std::size_t i = 0; i <= text.size(); ++i) {
            if (matches(pattern.substr(1), text.substr(i))) return true;
        }
        return false;
    }
    return !text.empty() && pattern.front() == text.front() &&
           matches(pattern.substr(1), text.substr(1));
}

}  // namespace

std::string refusal_text(std::string_view operation, std::string_view window_label) {
    return fmt::format("{} not allowed on window \"{}\"", operation, window_label);
}

bool is_allowed(std::span<const Permission> table, std::string_view operation,
                std::string_view window_label) {
    for (const auto& permission : table) {
        if (permission.operation == operation && matches(permission.window_pattern, window_label)) {
            return true;
        }
    }
    return false;
}

}  // namespace shell
