#include "shell/opener.hpp"

#include <gio/gio.h>

namespace shell {

Result<void> open_with_default_handler(const std::string& uri) {
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return {};
    std::string text = error != nullptr ? error->message : "the address could not be opened";
    g_clear_error(&error);
    return base::fail(base::AppError::other(std::move(text)));
}

}  // namespace shell
