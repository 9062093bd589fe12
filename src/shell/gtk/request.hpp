#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <webkit2/webkit2.h>

#include "shell/shell.hpp"

namespace shell::gtk {

inline constexpr std::string_view kIpcPrefix = "/__ipc/";
inline constexpr std::string_view kShellPrefix = "shell.";

// Main thread only.
std::map<std::string, std::string> request_headers(WebKitURISchemeRequest* request);
// The whole request body, refused past the cap without reading it all.
Result<Bytes> read_request_body(WebKitURISchemeRequest* request, std::size_t cap);

// The command a request path names: only the path exactly as sent counts, so an encoded
// prefix ("/%5f%5fipc/...") is a page path, never a command. The name itself is decoded.
std::optional<std::string> command_in_path(std::string_view raw_path);

// One command call from a page of ours: POST, a body within the cap, JSON or raw bytes.
Result<Invoke> read_command(WebKitURISchemeRequest* request, std::string command,
                            std::string window_label);

}  // namespace shell::gtk
