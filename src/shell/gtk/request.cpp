/*
 * Turns a page's custom-scheme request into an Invoke. command_in_path picks the command name out
 * of the raw path; read_command then checks the method and the name, copies the headers, drains
 * the body under a size cap and hands it with its content type to the decoder. The cheap checks
 * come first, so a call with the wrong method or no name is refused before its body is read.
 * Failures travel back as error results.
 */
#include "shell/gtk/request.hpp"

#include <array>
#include <cstring>

#include <fmt/format.h>
#include <libsoup/soup.h>

#include "shell/command_body.hpp"

namespace shell::gtk {
namespace {

tl::unexpected<base::AppError> refuse(std::string text) {
    return base::fail(base::AppError::other(std::move(text)));
}

}  // namespace

// Names are lowered to ASCII lower case so that a lookup such as "content-type" matches whatever
// case was sent. When a name repeats, the last value wins.
std::map<std::string, std::string> request_headers(WebKitURISchemeRequest* request) {
    std::map<std::string, std::string> out;
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    if (headers == nullptr) return out;
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, headers);
    const char* name = nullptr;
    const char* value = nullptr;
    while (soup_message_headers_iter_next(&iter, &name, &value)) {
        std::string key(name);
        for (auto& c : key) c = static_cast<char>(g_ascii_tolower(c));
        out[key] = value;
    }
    return out;
}

// A request without a body gives an empty result, not an error. The stream is owned here, so each
// way out after the null check has to drop it.
Result<Bytes> read_request_body(WebKitURISchemeRequest* request, std::size_t cap) {
    GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
    Bytes body;
    if (stream == nullptr) return body;
    std::array<std::uint8_t, 256 * 1024> chunk{};
    while (true) {
        GError* error = nullptr;
        gssize read = g_input_stream_read(stream, chunk.data(), chunk.size(), nullptr, &error);
        if (read < 0) {
            std::string text = error ? error->message : "read failed";
            if (error) g_error_free(error);
            g_object_unref(stream);
            return refuse("Failed to read the request body: " + text);
        }
        if (read == 0) break;
        // Tested before the append, so body never grows past cap: with a cap of 10 and 8 bytes
        // held, a read of 2 is kept and a read of 3 is refused.
        if (body.size() + static_cast<std::size_t>(read) > cap) {
            g_object_unref(stream);
            return refuse(fmt::format("Request body is larger than the limit of {} bytes", cap));
        }
        body.insert(body.end(), chunk.data(), chunk.data() + read);
    }
    g_object_unref(stream);
    return body;
}

// No value means the path is not a command at all; an empty string means the prefix matched but no
// usable name followed, which read_command refuses. "/__ipc/a%20b" gives "a b".
std::optional<std::string> command_in_path(std::string_view raw_path) {
    if (raw_path.substr(0, kIpcPrefix.size()) != kIpcPrefix) return std::nullopt;
    std::string encoded(raw_path.substr(kIpcPrefix.size()));
    char* decoded = g_uri_unescape_string(encoded.c_str(), nullptr);
    if (decoded == nullptr) return std::string();  // an escape that does not decode
    std::string name = decoded;
    g_free(decoded);
    return name;
}

Result<Invoke> read_command(WebKitURISchemeRequest* request, std::string command,
                            std::string window_label) {
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    if (method == nullptr || std::strcmp(method, "POST") != 0) {
        return refuse("Commands must be sent with POST");
    }
    if (command.empty()) return refuse("missing command name");
    Invoke invoke;
    invoke.command = std::move(command);
    invoke.window_label = std::move(window_label);
    invoke.headers = request_headers(request);
    auto body = QUILLORA_TRY(read_request_body(request, kMaxRequestBody));
    auto type = invoke.headers.find("content-type");
    std::string_view content_type =
        type == invoke.headers.end() ? std::string_view() : std::string_view(type->second);
    // Kept as sent, for readers that must see repeated keys.
    if (command_body_type(content_type) == BodyType::Json) {
        invoke.json_text.assign(body.begin(), body.end());
    }
    // The JSON text has to be copied before this, as the body is moved away here. content_type
    // points into invoke.headers, which must stay unchanged until the call returns.
    invoke.payload =
        QUILLORA_TRY(decode_command_body(invoke.command, content_type, std::move(body)));
    return invoke;
}

}  // namespace shell::gtk
