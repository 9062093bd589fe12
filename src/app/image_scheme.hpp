#pragma once

// The "quillora" scheme: pin images and capture previews from the private image
// folder, and nothing else.

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "shell/shell.hpp"

namespace app {

inline constexpr const char* kImageScheme = "quillora";

// The requested file path of an image address: the URI's path without its leading
// slashes, percent-decoded byte by byte, read as UTF-8 with U+FFFD for bad sequences.
std::string requested_image_path(std::string_view uri);

// The answer for one address, given the private folder (or why there is none).
shell::UriResponse image_response(std::string_view uri,
                                  const base::Result<std::filesystem::path>& folder);

// The scheme handler: answers at once, logs nothing, keeps nothing.
void serve_image_request(shell::App& app, const shell::UriRequest& request,
                         shell::UriRespond respond);

void register_image_scheme(shell::Builder& builder);

}  // namespace app
