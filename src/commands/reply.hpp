#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "shell/shell.hpp"

namespace commands {

// A command's answer: the JSON result, members in the order they were written, or the
// error whose display text is the rejection.
using ReplyJson = nlohmann::ordered_json;
using Reply = base::Result<ReplyJson>;

void send_reply(shell::Responder& responder, Reply reply);

// A failure with a fixed text ("URL not allowed"): the page sees the text alone.
inline tl::unexpected<base::AppError> rejection(std::string text) {
    return base::fail(base::AppError::other(std::move(text)));
}

// The rejection of a command whose subsystem is not part of this build yet.
tl::unexpected<base::AppError> not_available(std::string_view subsystem);

// The window whose page made the call; a caller that is not a window's own web view
// is refused.
base::Result<std::shared_ptr<shell::Window>> calling_webview_window(shell::App& app,
                                                                    const shell::Invoke& invoke);

}  // namespace commands
