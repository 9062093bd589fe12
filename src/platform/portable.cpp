#include "platform/portable.hpp"

#include <system_error>

#include "platform/paths.hpp"

namespace fs = std::filesystem;

namespace platform {

std::optional<fs::path> detect_portable_root(const std::optional<fs::path>& executable) {
    if (!executable) return std::nullopt;
    fs::path folder = executable->parent_path();
    if (folder.empty()) return std::nullopt;
    std::error_code error;
    // A folder of that name, a missing file or any error: not portable.
    if (fs::is_regular_file(folder / kPortableMarker, error) && !error) return folder;
    return std::nullopt;
}

const std::optional<fs::path>& portable_root() {
    static const std::optional<fs::path> root = detect_portable_root(platform::executable_path());
    return root;
}

}  // namespace platform
