#pragma once

#include <string>
#include <string_view>

namespace base {

bool is_valid_utf8(std::string_view text);

// The bytes as UTF-8, with U+FFFD in place of each invalid sequence (the longest
// prefix that could have begun a valid one).
std::string decode_utf8_lossy(std::string_view bytes);

// Without the ASCII white space (space, tab, line breaks, form feed, vertical tab) at
// either end.
std::string_view trim_ascii(std::string_view text);

std::string ascii_lower(std::string_view text);

// Equal once ASCII letters are folded to one case; other bytes must match exactly.
bool ascii_equal_ignoring_case(std::string_view a, std::string_view b);

// The text in double quotes with quotes, backslashes and control characters escaped,
// the debug form log lines show for a value.
std::string debug_quoted(std::string_view text);

}  // namespace base
