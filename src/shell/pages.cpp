/*
 * Answers page requests from a table of Brotli-packed files held in memory. A request path is
 * first checked for parent steps, then turned into candidate names that are looked up in order;
 * the first hit is unpacked, typed by its extension and, if HTML, sent with the policy header. The
 * functions keep no state between calls, so each request decodes its page afresh.
 */
#include "shell/pages.hpp"

#include <array>

#include <brotli/decode.h>

#include "base/log.hpp"

namespace shell {
namespace {

constexpr std::string_view kTarget = "shell::pages";

const PackedPage* find_entry(std::span<const PackedPage> pages, std::string_view path) {
    for (const auto& page : pages) {
        if (page.path == path) return &page;
    }
    return nullptr;
}

// The unpacked size is not known beforehand, so output is gathered in 64 KiB chunks until the
// decoder stops asking for room. Truncated data ends the loop by asking for more input, which
// counts as failure, so a partial page is not returned.
std::optional<Bytes> decode(const PackedPage& page) {
    BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (state == nullptr) return std::nullopt;
    Bytes out;
    std::array<std::uint8_t, 64 * 1024> chunk{};
    std::size_t available_in = page.size;
    const std::uint8_t* next_in = page.data;
    BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
        std::size_t available_out = chunk.size();
        std::uint8_t* next_out = chunk.data();
        result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out,
                                               &next_out, nullptr);
        out.insert(out.end(), chunk.data(), next_out);
    }
    BrotliDecoderDestroyInstance(state);
    if (result != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
    return out;
}

// Compares whole segments between slashes: "/a/../b" is caught, while "/a..b" passes.
bool has_parent_step(std::string_view path) {
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        if (path.substr(start, end - start) == "..") return true;
        start = end + 1;
    }
    return false;
}

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

std::optional<Bytes> find_page(std::span<const PackedPage> pages, std::string_view path) {
    const PackedPage* page = find_entry(pages, path);
    if (page == nullptr) return std::nullopt;
    return decode(*page);
}

// The match is case-sensitive, and a name with no listed extension gets the generic binary type.
std::string content_type_for(std::string_view path) {
    static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
        {".html", "text/html"},   {".js", "text/javascript"}, {".mjs", "text/javascript"},
        {".css", "text/css"},     {".svg", "image/svg+xml"},  {".png", "image/png"},
        {".jpg", "image/jpeg"},   {".jpeg", "image/jpeg"},    {".webp", "image/webp"},
        {".gif", "image/gif"},    {".ico", "image/x-icon"},   {".json", "application/json"},
        {".woff2", "font/woff2"}, {".woff", "font/woff"},     {".wasm", "application/wasm"},
        {".txt", "text/plain"},
    };
    for (const auto& [extension, type] : kTypes) {
        if (ends_with(path, extension)) return std::string(type);
    }
    return "application/octet-stream";
}

std::optional<ServedPage> serve_page(std::span<const PackedPage> pages, std::string_view path) {
    std::string request(path);
    if (request.empty() || request.front() != '/') request.insert(request.begin(), '/');
    // Trailing slashes go only for the index candidate: "/docs/" tries "/docs/", "/docs/.html",
    // "/docs/index.html" and last "/index.html".
    std::string base = request;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    const std::string candidates[] = {
        request,
        request + ".html",
        (base == "/" ? std::string() : base) + "/index.html",
        "/index.html",
    };
    for (const auto& candidate : candidates) {
        if (const PackedPage* page = find_entry(pages, candidate)) {
            auto body = decode(*page);
            // A damaged entry ends the search, so the fallback page does not hide it.
            if (!body) {
                logging::warn(kTarget, "Failed to decode packed page {}", candidate);
                return std::nullopt;
            }
            // The type follows the entry found, not the request: "/docs" answered by "/docs.html"
            // is HTML, and so is a missing "/logo.png" answered by "/index.html".
            std::string type = content_type_for(candidate);
            return ServedPage{candidate, type, std::move(*body), type == "text/html"};
        }
        logging::debug(kTarget, "Asset `{}` not found; fallback next", candidate);
    }
    return std::nullopt;
}

std::string render_csp(const Context& context) {
    std::string out;
    for (const auto& [directive, sources] : context.csp) {
        if (!out.empty()) out += "; ";
        out += directive;
        for (const auto& source : sources) out += " " + source;
        // Hashes are added only where the policy lists script-src; without that directive they are
        // left out.
        if (directive == "script-src") {
            for (const auto& hash : context.script_hashes) out += " " + hash;
        }
    }
    return out;
}

UriResponse page_response(const Context& context, std::string_view path) {
    // Refused before the lookup, since the fallback would otherwise answer such a path with the
    // index page.
    if (has_parent_step(path)) return UriResponse{403, {}, {}};
    auto page = serve_page(context.pages, path);
    if (!page) return UriResponse{404, {}, {}};
    UriResponse response;
    response.status = 200;
    response.headers.emplace_back("Content-Type", page->content_type);
    if (page->is_html)
        response.headers.emplace_back("Content-Security-Policy", render_csp(context));
    response.body = std::move(page->body);
    return response;
}

}  // namespace shell
