/*
 * Decides which shell operations a window may call, by a table of grants that each pair an
 * operation name with a window pattern. A call is allowed when one grant fits both, and refused
 * otherwise, an empty table included. The mismatch report compares operation names alone, in both
 * directions, and leaves window patterns aside.
 */
#include "shell/permissions.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace shell {
namespace {

// Glob with '*' only, which is all a window pattern uses.
bool matches(std::string_view pattern, std::string_view text) {
    if (pattern.empty()) return text.empty();
    if (pattern.front() == '*') {
        // The star may stand for nothing or for more: with "pin-*" and "pin-3", the rest after the
        // star is empty, so i = 0 fails against "3" and i = 1 fits the empty tail.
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

std::vector<std::string> permission_mismatches(std::span<const Permission> table,
                                               std::span<const std::string> served) {
    std::vector<std::string> out;
    // An operation granted twice and not served is reported twice.
    for (const auto& permission : table) {
        if (std::find(served.begin(), served.end(), permission.operation) == served.end()) {
            out.push_back(fmt::format("{} is granted but nothing serves it", permission.operation));
        }
    }
    for (const auto& operation : served) {
        auto granted = std::find_if(table.begin(), table.end(),
                                    [&](const Permission& p) { return p.operation == operation; });
        if (granted == table.end()) {
            out.push_back(fmt::format("{} is served but never granted", operation));
        }
    }
    return out;
}

}  // namespace shell
