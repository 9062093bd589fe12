#include "commands/pin_commands.hpp"

#include "commands/args.hpp"

namespace commands {
namespace {

constexpr std::string_view kPins = "pinned images";

// Every pin command acts on the window that called it, never on one named by the page.
Reply calling_pin_missing(shell::App& app, const shell::Invoke& invoke) {
    if (auto window = calling_webview_window(app, invoke); !window) {
        return tl::unexpected(window.error());
    }
    return not_available(kPins);
}

}  // namespace

Reply pin_copy(shell::App& app, const shell::Invoke& invoke) {
    return calling_pin_missing(app, invoke);
}

Reply pin_save(shell::App& app, const shell::Invoke& invoke) {
    Args args(invoke);
    if (auto name = args.optional_string("fileName"); !name) return tl::unexpected(name.error());
    return calling_pin_missing(app, invoke);
}

Reply pin_close(shell::App& app, const shell::Invoke& invoke) {
    return calling_pin_missing(app, invoke);
}

Reply get_pin_image(shell::App& app, const shell::Invoke& invoke) {
    return calling_pin_missing(app, invoke);
}

Reply get_pin_data_url(shell::App& app, const shell::Invoke& invoke) {
    return calling_pin_missing(app, invoke);
}

Reply pin_warm_ready(shell::App& app, const shell::Invoke& invoke) {
    return calling_pin_missing(app, invoke);
}

Reply show_pin_window(shell::App& app, const shell::Invoke& invoke) {
    return calling_pin_missing(app, invoke);
}

}  // namespace commands
