/*
 * Hands addresses to the desktop through GIO and asks a file manager over the session bus to show
 * a file. Revealing a file tries the bus first; when that fails, its folder goes to the same
 * default-handler call that opens addresses, so only this second attempt's error reaches the
 * caller.
 */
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

namespace shell {
namespace {

// Bounds the blocking wait for the reply, after which the folder is opened instead.
constexpr int kFileManagerTimeoutMs = 5000;

bool show_in_file_manager(const std::string& uri) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus == nullptr) {
        g_clear_error(&error);
        return false;
    }
    // The ^as part of the format reads strings up to the null entry, so the list must end with it.
    const gchar* uris[] = {uri.c_str(), nullptr};
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
        "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
        G_DBUS_CALL_FLAGS_NONE, kFileManagerTimeoutMs, nullptr, &error);
    g_object_unref(bus);
    g_clear_error(&error);
    if (reply == nullptr) return false;
    g_variant_unref(reply);
    return true;
}

std::string file_uri(const std::string& path) {
    GFile* file = g_file_new_for_path(path.c_str());
    char* text = g_file_get_uri(file);
    std::string uri = text != nullptr ? text : "";
    g_free(text);
    g_object_unref(file);
    return uri;
}

}  // namespace

Result<void> reveal_in_file_manager(const std::string& path) {
    if (show_in_file_manager(file_uri(path))) return {};
    char* folder = g_path_get_dirname(path.c_str());
    std::string uri = file_uri(folder);
    g_free(folder);
    return open_with_default_handler(uri);
}

}  // namespace shell
