#include "platform/paths.hpp"

#include <cstdlib>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace platform {
namespace {

std::optional<fs::path> env_dir(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    fs::path path(value);
    if (!path.is_absolute()) return std::nullopt;
    return path;
}

std::optional<fs::path> xdg(const char* name, const char* fallback) {
    if (auto dir = env_dir(name)) return dir;
    if (auto home = env_dir("HOME")) return *home / fallback;
    return std::nullopt;
}

// A folder only we can enter: created 0700, refused when another user owns it
// or when it is a link.
bool private_dir(const fs::path& dir) {
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
    if ((st.st_mode & 0077) != 0 && ::chmod(dir.c_str(), 0700) != 0) return false;
    return true;
}

}  // namespace

std::optional<fs::path> executable_path() {
    std::error_code error;
    auto path = fs::read_symlink("/proc/self/exe", error);
    if (error) return std::nullopt;
    return path;
}

std::optional<fs::path> config_home() {
    return xdg("XDG_CONFIG_HOME", ".config");
}
std::optional<fs::path> state_home() {
    return xdg("XDG_STATE_HOME", ".local/state");
}
std::optional<fs::path> data_home() {
    return xdg("XDG_DATA_HOME", ".local/share");
}

std::optional<fs::path> temp_image_dir() {
    if (auto runtime = env_dir("XDG_RUNTIME_DIR")) {
        auto dir = *runtime / "Quillora";
        if (private_dir(dir)) return dir;
    }
    fs::path base = env_dir("TMPDIR").value_or(fs::path("/tmp"));
    auto dir = base / ("Quillora-" + std::to_string(::geteuid()));
    if (private_dir(dir)) return dir;
    return std::nullopt;
}

}  // namespace platform

namespace platform {

std::optional<fs::path> runtime_dir() {
    if (auto runtime = env_dir("XDG_RUNTIME_DIR")) {
        struct stat st {};
        if (::stat(runtime->c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
            (st.st_mode & 0077) == 0) {
            return runtime;
        }
    }
    fs::path base = env_dir("TMPDIR").value_or(fs::path("/tmp"));
    auto dir = base / ("quillora-runtime-" + std::to_string(::geteuid()));
    if (private_dir(dir)) return dir;
    return std::nullopt;
}

}  // namespace platform
