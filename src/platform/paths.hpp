#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// A path's components as the kernel walks them: repeated separators and "." steps carry
// nothing and are dropped; ".." is kept.
std::vector<std::string> path_components(const std::filesystem::path& path);

// The running executable (/proc/self/exe); nothing when it cannot be read.
std::optional<std::filesystem::path> executable_path();

// The folder named by an environment variable when it is set and absolute.
std::optional<std::filesystem::path> env_dir(const char* name);

// XDG base folders, each from its variable when set and absolute, else below $HOME.
std::optional<std::filesystem::path> config_home();  // ~/.config
std::optional<std::filesystem::path> state_home();   // ~/.local/state
std::optional<std::filesystem::path> data_home();    // ~/.local/share

// The private per-user runtime folder: $XDG_RUNTIME_DIR when it is ours and closed
// to others, else $TMPDIR/quillora-runtime-<uid> (or /tmp), made 0700 and checked.
std::optional<std::filesystem::path> runtime_dir();

}  // namespace platform
