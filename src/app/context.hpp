#pragma once

#include <span>

#include "shell/context.hpp"

namespace app {

inline constexpr const char* kProductName = "Quillora";
inline constexpr const char* kVersion = QUILLORA_VERSION;
inline constexpr const char* kIdentifier = "com.quillora.app";

// The fixed description of the application that the shell reads once at start.
shell::Context generate_context(std::span<const shell::PackedPage> pages);

// The brand glyph in blue on a transparent ground, 32 x 32.
shell::Image default_window_icon();

// The shell operations pages may call.
std::vector<shell::Permission> page_permissions();

}  // namespace app
