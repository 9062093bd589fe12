#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <variant>

#include "shell/shell.hpp"

namespace shell {

// Commands arrive as JSON or as raw bytes, and as nothing else: an HTML form can send
// neither type, so no page reaches a command without script.
enum class BodyType { Json, Bytes };
std::optional<BodyType> command_body_type(std::string_view content_type);

// Whether JSON text nests arrays and objects deeper than the limit; counted without
// recursing, so any body can be checked before anything parses it.
bool nests_deeper_than(std::string_view text, int limit);

// The payload of a command from its content type and body: raw bytes as they came,
// JSON (an empty body reads as {}) only when it is one value no deeper than the JSON
// reader's limit with nothing after it. The error is the text the page sees.
Result<std::variant<Json, Bytes>> decode_command_body(std::string_view command,
                                                      std::string_view content_type, Bytes body);

}  // namespace shell
