/*
 * Decides whether an address sent by a page may be opened, and supplies the prefixes it is
 * measured against. The checks run from coarse to fine: characters over the whole text, then the
 * split into host and path, then the host's form and the path's segments, and last the comparison
 * with each prefix. A failure at an early stage ends the check, so the prefix loop sees only
 * addresses with a plain host and no dot segments.
 */
#include "commands/link_allow_list.hpp"

#include <cctype>
#include <optional>

namespace commands {
namespace {

constexpr std::string_view kScheme = "https://";

struct Address {
    std::string_view host;
    std::string_view path;  // from the first "/" up to "?" or "#"
};

bool is_hex(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// Only the characters an address may hold, with every "%" starting an escape.
bool well_formed(std::string_view url) {
    // Blanks, quotes, angle brackets and backslashes are absent here and so refuse the address.
    constexpr std::string_view kAllowed = "-._~:/?#[]@!$&'()*+,;=%";
    for (std::size_t i = 0; i < url.size(); ++i) {
        char c = url[i];
        auto byte = static_cast<unsigned char>(c);
        // The 0x80 test comes first because isalnum depends on the locale and could accept some
        // non-ASCII bytes.
        if (byte >= 0x80 || !(std::isalnum(byte) || kAllowed.find(c) != std::string_view::npos)) {
            return false;
        }
        // Both digits must exist: a text ending in "%4" is refused, one ending in "%41" passes.
        if (c == '%' && (i + 2 >= url.size() || !is_hex(url[i + 1]) || !is_hex(url[i + 2]))) {
            return false;
        }
    }
    return true;
}

std::optional<Address> split(std::string_view url) {
    if (!url.starts_with(kScheme)) return std::nullopt;
    std::string_view rest = url.substr(kScheme.size());
    std::size_t host_end = rest.find_first_of("/?#");
    Address address;
    address.host = rest.substr(0, host_end);
    // With no "/" straight after the host the path stays empty, and an empty path does not match a
    // prefix path of "/".
    if (host_end == std::string_view::npos || rest[host_end] != '/') {
        address.path = {};
        return address;
    }
    std::string_view tail = rest.substr(host_end);
    address.path = tail.substr(0, tail.find_first_of("?#"));
    return address;
}

// "." and ".." segments, also spelled with "%2e", which a browser folds away.
bool has_dot_segment(std::string_view path) {
    std::size_t start = 0;
    // The "<=" admits the empty segment after a closing slash; the search then finds no further
    // "/" and the loop ends.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        std::string_view segment =
            path.substr(start, end == std::string_view::npos ? path.npos : end - start);
        std::string folded;
        for (std::size_t i = 0; i < segment.size(); ++i) {
            if (segment[i] == '%' && i + 2 < segment.size() && segment[i + 1] == '2' &&
                (segment[i + 2] == 'e' || segment[i + 2] == 'E')) {
                folded += '.';
                i += 2;
            } else {
                folded += segment[i];
            }
        }
        // The whole segment is compared, so "/a/%2E./b" is refused while "/a/..b" passes.
        if (folded == "." || folded == "..") return true;
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return false;
}

bool host_is_plain(std::string_view host) {
    if (host.empty()) return false;
    for (char c : host) {
        auto byte = static_cast<unsigned char>(c);
        if (!(std::isalnum(byte) || c == '-' || c == '.')) return false;  // no "@", ":", "%"
    }
    return true;
}

std::vector<std::string> split_settings(std::string_view text) {
    std::vector<std::string> prefixes;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string_view::npos) end = text.size();
        // Runs of spaces add no empty entries: "a  b" gives two prefixes.
        if (end > start) prefixes.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return prefixes;
}

}  // namespace

const std::vector<std::string>& allowed_link_prefixes() {
    // Built once, on the first call; the returned reference stays valid afterwards.
    static const std::vector<std::string> prefixes = split_settings(QUILLORA_LINK_PREFIXES);
    return prefixes;
}

bool is_allowed_link(std::string_view url, std::span<const std::string> prefixes) {
    if (!well_formed(url)) return false;
    auto address = split(url);
    if (!address || !host_is_plain(address->host) || has_dot_segment(address->path)) return false;
    for (const std::string& prefix : prefixes) {
        if (!url.starts_with(prefix)) continue;
        auto allowed = split(prefix);
        // Without the closing slash, a path prefix "/docs" would also admit "/docs-old".
        if (!allowed || prefix.empty() || prefix.back() != '/') continue;
        if (address->host == allowed->host && address->path.starts_with(allowed->path)) return true;
    }
    return false;
}

}  // namespace commands
