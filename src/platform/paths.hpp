#pragma once

#include <filesystem>
#include <optional>

namespace platform {

// The running executable (/proc/self/exe); nothing when it cannot be read.
std::optional<std::filesystem::path> executable_path();

// The folder named by an environment variable when it is set and absolute.
std::optional<std::filesystem::path> env_dir(const char* name);

// XDG base folders, each from its variable when set and absolute, else below $HOME.
std::optional<std::filesystem::path> config_home();  // ~/.config
std::optional<std::filesystem::path> state_home();   // ~/.local/state
std::optional<std::filesystem::path> data_home();    // ~/.local/share

}  // namespace platform
