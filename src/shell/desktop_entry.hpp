#pragma once

// The desktop-entry file format, as far as a start-at-login entry needs it: string
// escapes, the quoting of Exec arguments and the keys of the [Desktop Entry] group.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell::desktop_entry {

// A string value as the file stores it: backslash, newline, tab and carriage return
// escaped. Nothing when it holds another control character, which no entry may carry.
std::optional<std::string> escape_string(std::string_view value);
std::string unescape_string(std::string_view value);

// One Exec argument: in double quotes (with ", `, $ and \ escaped) when it holds a
// character the format reserves, and every "%" doubled. Apply escape_string after.
std::string quote_exec_argument(std::string_view argument);

// The arguments of an Exec value (after unescape_string): quotes removed, "%%" back to
// "%", other field codes dropped. Nothing when a quote is left open.
std::optional<std::vector<std::string>> split_exec(std::string_view exec);

// The unlocalised keys of the [Desktop Entry] group with their raw values.
std::map<std::string, std::string> read_main_group(std::string_view text);

}  // namespace shell::desktop_entry
