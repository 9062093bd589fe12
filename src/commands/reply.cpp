/*
 * Turns a command's result into the answer sent to the page and holds refusals and the window
 * lookup that commands share.
 */
#include "commands/reply.hpp"

#include <fmt/format.h>

#include "commands/dispatcher.hpp"

namespace commands {

void send_reply(shell::Responder& responder, Reply reply) {
    if (reply) {
        // By default dump throws on invalid UTF-8; the replace handler puts U+FFFD there instead,
        // so the page still gets an answer.
        responder.resolve_json_text(
            reply->dump(-1, ' ', false, ReplyJson::error_handler_t::replace));
    } else {
        responder.reject(error_to_ipc_string(std::move(reply.error())));
    }
}

tl::unexpected<base::AppError> not_available(std::string_view subsystem) {
    return rejection(fmt::format("Not available in this build yet: {}", subsystem));
}

base::Result<std::shared_ptr<shell::Window>> calling_webview_window(shell::App& app,
                                                                    const shell::Invoke& invoke) {
    // The label comes from the bridge, which knows the view that sent the request.
    auto window = invoke.window_label.empty() ? nullptr : app.get_window(invoke.window_label);
    // An empty label and an unknown one end in the same refusal.
    if (!window) return rejection("The current webview is not a window of its own");
    return window;
}

}  // namespace commands
