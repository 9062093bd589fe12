#include "app/image_scheme.hpp"

#include <algorithm>
#include <optional>

#include "base/text.hpp"
#include "capture/served_path.hpp"
#include "platform/private_folder.hpp"

namespace fs = std::filesystem;

namespace app {
namespace {

std::optional<int> hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return std::nullopt;
}

// Every "%XY" becomes its byte; anything else, a lone "%" and "+" included, stays.
std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            auto high = hex_value(text[i + 1]);
            auto low = hex_value(text[i + 2]);
            if (high && low) {
                out.push_back(static_cast<char>(*high * 16 + *low));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

// The path component: after the scheme and any authority, up to a query or fragment.
std::string_view uri_path(std::string_view uri) {
    auto colon = uri.find(':');
    std::string_view rest = colon == std::string_view::npos ? uri : uri.substr(colon + 1);
    if (rest.starts_with("//")) {
        auto end = rest.find_first_of("/?#", 2);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
    }
    return rest.substr(0, rest.find_first_of("?#"));
}

// The text after the name's last ".", unless the name has none, begins with its only
// one, or is "..".
std::string_view extension(std::string_view name) {
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || name == "..") return {};
    return name.substr(dot + 1);
}

shell::UriResponse empty(int status) {
    return shell::UriResponse{status, {}, {}};
}

}  // namespace

std::string requested_image_path(std::string_view uri) {
    std::string_view path = uri_path(uri);
    path.remove_prefix(std::min(path.find_first_not_of('/'), path.size()));
    return base::decode_utf8_lossy(percent_decode(path));
}

shell::UriResponse image_response(std::string_view uri, const base::Result<fs::path>& folder) {
    std::string requested = requested_image_path(uri);
    // Without a private folder nothing can lie inside it.
    if (!folder || !capture::is_served_image_path(requested, *folder)) return empty(403);
    std::string name = fs::path(requested).filename().string();
    const char* type = extension(name) == "png" ? "image/png" : "image/bmp";
    auto bytes = platform::read_private_file(*folder, requested);
    if (!bytes) return empty(404);
    return shell::UriResponse{
        200, {{"Content-Type", type}, {"Cache-Control", "no-store"}}, std::move(*bytes)};
}

void serve_image_request(shell::App&, const shell::UriRequest& request, shell::UriRespond respond) {
    respond(image_response(request.uri, platform::private_image_folder()));
}

void register_image_scheme(shell::Builder& builder) {
    builder.register_uri_scheme(kImageScheme, serve_image_request);
}

}  // namespace app
