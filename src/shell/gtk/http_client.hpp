#pragma once

#include <memory>

#include "shell/updater.hpp"

namespace shell::gtk {

// GETs through libsoup's blocking API on the calling (worker) thread, one session per
// request; redirects come back to the caller unfollowed.
std::shared_ptr<HttpClient> make_http_client();

}  // namespace shell::gtk
