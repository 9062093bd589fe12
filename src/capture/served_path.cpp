#include "capture/served_path.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "base/text.hpp"

namespace fs = std::filesystem;

namespace capture {
namespace {

constexpr std::array<std::string_view, 2> kPrefixes{"pin-", "capture-preview-"};
constexpr std::array<std::string_view, 2> kExtensions{".png", ".bmp"};

// Components with repeated separators and inner "." steps dropped, as a path walk sees them.
std::vector<std::string> components(const fs::path& path) {
    std::vector<std::string> out;
    for (const auto& part : path) {
        const std::string& text = part.native();
        if (text.empty() || text == ".") continue;
        out.push_back(text);
    }
    return out;
}

bool has_served_name(std::string_view name) {
    if (!base::is_valid_utf8(name)) return false;
    auto begins = [&](std::string_view prefix) { return name.starts_with(prefix); };
    auto ends = [&](std::string_view extension) { return name.ends_with(extension); };
    return std::any_of(kPrefixes.begin(), kPrefixes.end(), begins) &&
           std::any_of(kExtensions.begin(), kExtensions.end(), ends);
}

}  // namespace

bool is_served_image_path(std::string_view requested, const fs::path& folder) {
    auto parts = components(fs::path(std::string(requested)));
    if (parts.empty() || parts.back() == ".." || parts.back() == "/") return false;
    if (!has_served_name(parts.back())) return false;
    if (std::find(parts.begin(), parts.end(), "..") != parts.end()) return false;
    auto base = components(folder);
    return !base.empty() && base.size() <= parts.size() &&
           std::equal(base.begin(), base.end(), parts.begin());
}

}  // namespace capture
