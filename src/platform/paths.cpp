/*
 * Works out per-user folders from the environment. env_dir is the common gate: a variable that is
 * unset, empty or relative counts as absent, and the next choice is tried. The config, state and
 * data lookups only build a path and do not check that it exists, whereas runtime_dir inspects the
 * folder it is given before accepting it.
 */
#include "platform/paths.hpp"

#include <cstdlib>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/private_folder.hpp"

namespace fs = std::filesystem;

namespace platform {

std::vector<std::string> path_components(const fs::path& path) {
    std::vector<std::string> out;
    for (const auto& part : path) {
        const std::string& text = part.native();
        // A trailing slash yields an empty last part, while the root stays as its own component:
        // "/a//./b/" gives "/", "a", "b".
        if (text.empty() || text == ".") continue;
        out.push_back(text);
    }
    return out;
}

std::optional<fs::path> env_dir(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    fs::path path(value);
    if (!path.is_absolute()) return std::nullopt;
    return path;
}

namespace {

std::optional<fs::path> xdg(const char* name, const char* fallback) {
    if (auto dir = env_dir(name)) return dir;
    if (auto home = env_dir("HOME")) return *home / fallback;
    return std::nullopt;
}

}  // namespace

std::optional<fs::path> executable_path() {
    std::error_code error;
    // Once the running file has been unlinked, Linux appends " (deleted)" to this link's text, so
    // the result need not name an existing file.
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

}  // namespace platform

namespace platform {

std::optional<fs::path> runtime_dir() {
    if (auto runtime = env_dir("XDG_RUNTIME_DIR")) {
        struct stat st {};
        // stat follows symbolic links, so the folder behind a link is judged. Mode 0700 passes;
        // 0750 has group bits within 0077 and leads to the fallback.
        if (::stat(runtime->c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
            (st.st_mode & 0077) == 0) {
            return runtime;
        }
    }
    fs::path base = env_dir("TMPDIR").value_or(fs::path("/tmp"));
    // The user id in the name keeps users who share one temporary folder apart.
    auto dir = ensure_private_folder(base / ("quillora-runtime-" + std::to_string(::geteuid())));
    if (!dir) return std::nullopt;
    return *dir;
}

}  // namespace platform
