#pragma once

#include <webkit2/webkit2.h>

#include "shell/shell.hpp"

namespace shell::gtk {

class GtkApp;

// Answers a scheme request; main thread only.
void finish_request(WebKitURISchemeRequest* request, UriResponse response);

// A responder that finishes a command's request on the main thread, exactly once; one
// dropped without a reply answers that the command ended without one.
ResponderPtr make_responder(GtkApp& app, WebKitURISchemeRequest* request);

}  // namespace shell::gtk
