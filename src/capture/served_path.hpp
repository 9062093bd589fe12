#pragma once

#include <filesystem>
#include <string_view>

namespace capture {

// Whether the image scheme may serve `requested`: a file named "pin-…" or
// "capture-preview-…" ending in ".png" or ".bmp" (exact case), no ".." step, and the
// folder's components leading the path's, one by one.
bool is_served_image_path(std::string_view requested, const std::filesystem::path& folder);

}  // namespace capture
