/*
 * Ends the process on errors the program cannot go on from, and keeps managed state to one value
 * per type.
 */
#include "shell/shell.hpp"

#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

namespace shell {

void fatal(std::string_view message) {
    // A view need not end in a zero byte, so its length is passed.
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
    std::abort();
}

void Builder::add_state(std::type_index type, const char* name, std::shared_ptr<void> value) {
    for (const auto& [known, _] : states) {
        if (known == type) fatal(fmt::format("state for type '{}' is already managed", name));
    }
    states.emplace_back(type, std::move(value));
}

}  // namespace shell
