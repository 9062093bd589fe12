#include "commands/reply.hpp"

#include <fmt/format.h>

namespace commands {

std::string not_available(std::string_view subsystem) {
    return fmt::format("Not available in this build yet: {}", subsystem);
}

tl::expected<std::shared_ptr<shell::Window>, std::string> calling_webview_window(
    shell::App& app, const shell::Invoke& invoke) {
    // The label comes from the bridge, which knows the view that sent the request.
    auto window = invoke.window_label.empty() ? nullptr : app.get_window(invoke.window_label);
    if (!window)
        return tl::unexpected(std::string("The current webview is not a window of its own"));
    return window;
}

}  // namespace commands
