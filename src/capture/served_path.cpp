/*
 * Decides from the text of a path whether it names one of our images inside the given folder. The
 * name is tested first, then the path is compared with the folder component by component.
 */
#include "capture/served_path.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "base/text.hpp"
#include "platform/paths.hpp"

namespace fs = std::filesystem;

namespace capture {
namespace {

constexpr std::array<std::string_view, 2> kPrefixes{"pin-", "capture-preview-"};
constexpr std::array<std::string_view, 2> kExtensions{".png", ".bmp"};

bool has_served_name(std::string_view name) {
    if (!base::is_valid_utf8(name)) return false;
    auto begins = [&](std::string_view prefix) { return name.starts_with(prefix); };
    auto ends = [&](std::string_view extension) { return name.ends_with(extension); };
    return std::any_of(kPrefixes.begin(), kPrefixes.end(), begins) &&
           std::any_of(kExtensions.begin(), kExtensions.end(), ends);
}

}  // namespace

bool is_served_image_path(std::string_view requested, const fs::path& folder) {
    auto parts = platform::path_components(fs::path(std::string(requested)));
    if (parts.empty() || parts.back() == ".." || parts.back() == "/") return false;
    if (!has_served_name(parts.back())) return false;
    if (std::find(parts.begin(), parts.end(), "..") != parts.end()) return false;
    auto base = platform::path_components(folder);
    // Comparing whole components keeps /tmp/ab from passing as inside /tmp/a. The size test must
    // come before std::equal, which would otherwise read past a shorter path, and an empty folder
    // would match everything.
    return !base.empty() && base.size() <= parts.size() &&
           std::equal(base.begin(), base.end(), parts.begin());
}

}  // namespace capture
