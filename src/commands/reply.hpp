#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "shell/shell.hpp"

namespace commands {

// A command's answer: the JSON result, or the one plain text of a rejection.
using Reply = tl::expected<shell::Json, std::string>;

inline void send_reply(shell::Responder& responder, Reply reply) {
    if (reply) {
        responder.resolve(std::move(*reply));
    } else {
        responder.reject(std::move(reply.error()));
    }
}

// The rejection of a command whose subsystem is not part of this build yet.
std::string not_available(std::string_view subsystem);

// The window whose page made the call; a caller that is not a window's own web view
// gets the rejection text.
tl::expected<std::shared_ptr<shell::Window>, std::string> calling_webview_window(
    shell::App& app, const shell::Invoke& invoke);

}  // namespace commands
