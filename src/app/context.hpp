#pragma once

#include <span>

#include "shell/context.hpp"

namespace app {

inline constexpr const char* kProductName = "Quillora";
inline constexpr const char* kVersion = QUILLORA_VERSION;
inline constexpr const char* kIdentifier = "com.quillora.app";

// The fixed description of the application that the shell reads once at start.
shell::Context generate_context(std::span<const shell::PackedPage> pages);

// The shell operations pages may call.
std::vector<shell::Permission> page_permissions();

}  // namespace app
