#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include <webkit2/webkit2.h>

#include "shell/shell.hpp"

namespace shell::gtk {

class GtkApp;

inline constexpr std::string_view kIpcPrefix = "/__ipc/";
inline constexpr std::string_view kShellPrefix = "shell.";

using ListenerMap = std::map<std::string, std::set<std::string, std::less<>>, std::less<>>;

// Main thread only.
void finish_request(WebKitURISchemeRequest* request, UriResponse response);
std::map<std::string, std::string> request_headers(WebKitURISchemeRequest* request);
// The whole request body, refused past the cap without reading it all.
Result<Bytes> read_request_body(WebKitURISchemeRequest* request, std::size_t cap);

// A responder that finishes the request on the main thread, exactly once.
ResponderPtr make_responder(GtkApp& app, WebKitURISchemeRequest* request);

// The shell's own operations on the calling window, the event bus and the process.
void run_builtin_operation(GtkApp& app, const std::string& operation, Invoke& invoke,
                           ResponderPtr responder, ListenerMap& listeners, std::mutex& mutex);

}  // namespace shell::gtk
