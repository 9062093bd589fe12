#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace commands {

// The secure-web prefixes pages may open, from the build settings: site roots,
// each "https://<host>/..." ending in a slash.
const std::vector<std::string>& allowed_link_prefixes();

// An address passes when it begins with one of the prefixes byte for byte and, read
// as an address, is plain https on exactly that prefix's host (no user, no port,
// nothing percent-encoded in the host) with a path below the prefix's path and no
// dot segments; characters outside an address (controls, blanks, non-ASCII,
// backslashes) refuse it.
bool is_allowed_link(std::string_view url, std::span<const std::string> prefixes);

}  // namespace commands
