#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include <tl/expected.hpp>

#include "base/result.hpp"

#include "capture/png.hpp"
#include "capture/state.hpp"

namespace capture {

// "capture-preview-<unix ms>.png"; 0 for a time before 1970.
std::string preview_file_name(std::chrono::system_clock::time_point now);

// Deletes every earlier "capture-preview-" file (.png or .bmp) of the folder, errors ignored.
void remove_old_previews(const std::filesystem::path& folder);

// Writes the frame as the capture's preview into the private image folder (or the reason
// it could not be made) and returns the file's full path. Older previews are gone first,
// so two never coexist.
tl::expected<std::string, std::string> write_capture_preview(
    const CaptureFrame& frame, const base::Result<std::filesystem::path>& folder,
    std::chrono::system_clock::time_point now, PngOptions options = {});

}  // namespace capture
