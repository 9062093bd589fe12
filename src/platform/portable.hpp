#pragma once

#include <filesystem>
#include <optional>

namespace platform {

inline constexpr const char* kPortableMarker = "quillora.portable";

// The folder of the executable when "quillora.portable" stands beside it as a
// regular file. Computed once per process on first use.
const std::optional<std::filesystem::path>& portable_root();

// The detection itself, for a given executable path (tests call it directly).
std::optional<std::filesystem::path> detect_portable_root(
    const std::optional<std::filesystem::path>& executable);

}  // namespace platform
