#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "shell/context.hpp"
#include "shell/shell.hpp"

namespace shell {

struct ServedPage {
    std::string path;  // the table entry that answered
    std::string content_type;
    Bytes body;
    bool is_html = false;
};

// Exact lookup and Brotli decode of one table entry; nothing when missing or broken.
std::optional<Bytes> find_page(std::span<const PackedPage> pages, std::string_view path);

// The request path as it is, then with ".html", then "/index.html" below it, then
// "index.html". Each miss is logged. Nothing only when the table has no HTML page.
std::optional<ServedPage> serve_page(std::span<const PackedPage> pages, std::string_view path);

std::string content_type_for(std::string_view path);

// The policy header: the directives in order, script hashes added to script-src.
std::string render_csp(const Context& context);

// The full answer of the app scheme for one path: 200 with the file (HTML with the
// policy header), 404 when even the fallbacks miss, 403 for a path with "..".
UriResponse page_response(const Context& context, std::string_view path);

}  // namespace shell
