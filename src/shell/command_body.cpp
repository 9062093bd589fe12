/*
 * Turns the body of a command into raw bytes or a JSON value, as its content type says. The type
 * is settled first, then the empty body, then the nesting depth, and only then is the text parsed,
 * so the parser never gets text beyond the depth limit.
 */
#include "shell/command_body.hpp"

#include <fmt/format.h>

#include "base/json_reader.hpp"

namespace shell {
namespace {

// Changes ASCII letters only, so the result does not depend on the locale.
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool same_text(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

std::string_view trim(std::string_view text) {
    const char* spaces = " \t";
    auto start = text.find_first_not_of(spaces);
    if (start == std::string_view::npos) return {};
    return text.substr(start, text.find_last_not_of(spaces) - start + 1);
}

}  // namespace

std::optional<BodyType> command_body_type(std::string_view content_type) {
    // Parameters are cut off before the comparison: "Application/JSON; charset=utf-8" leaves
    // "Application/JSON", which matches without regard to case. With no semicolon the whole text
    // is kept.
    std::string_view media = trim(content_type.substr(0, content_type.find(';')));
    if (same_text(media, "application/json")) return BodyType::Json;
    if (same_text(media, "application/octet-stream")) return BodyType::Bytes;
    return std::nullopt;
}

bool nests_deeper_than(std::string_view text, int limit) {
    // Counts open brackets outside strings without checking that their kinds match; malformed text
    // is left to the parser. With a limit of 2, "[[1]]" passes and "[[[" stops at its third
    // bracket.
    int depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (in_string) {
            if (c == '\\') {
                // Skips the escaped character, so that \" does not end the string and brackets
                // after it are still ignored.
                ++i;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

Result<std::variant<Json, Bytes>> decode_command_body(std::string_view command,
                                                      std::string_view content_type, Bytes body) {
    auto type = command_body_type(content_type);
    if (!type) {
        return base::fail(base::AppError::other(fmt::format(
            "command {} must be sent as application/json or application/octet-stream", command)));
    }
    if (*type == BodyType::Bytes) return std::variant<Json, Bytes>(std::move(body));
    // The parser would reject empty text, so a command without arguments is answered here.
    if (body.empty()) return std::variant<Json, Bytes>(Json::object());
    // A view into body, which stays unmoved on this path until the parse is done.
    std::string_view text(reinterpret_cast<const char*>(body.data()), body.size());
    if (nests_deeper_than(text, base::json::kMaxDepth)) {
        return base::fail(base::AppError::other(
            fmt::format("command {} sent a payload nested deeper than {} levels", command,
                        base::json::kMaxDepth)));
    }
    // Strict: one value with only white space after it.
    Json parsed = Json::parse(text, nullptr, false);
    // With exceptions turned off, the parser reports bad text as a discarded value.
    if (parsed.is_discarded()) {
        return base::fail(base::AppError::other(
            fmt::format("command {} sent a payload that is not valid JSON", command)));
    }
    return std::variant<Json, Bytes>(std::move(parsed));
}

}  // namespace shell
