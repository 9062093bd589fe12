#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "base/result.hpp"

#include "capture/png.hpp"
#include "capture/state.hpp"

namespace capture {

// "capture-preview-<unix ms>.png"; 0 for a time before 1970.
std::string preview_file_name(std::chrono::system_clock::time_point now);

// Deletes every earlier "capture-preview-" file (.png or .bmp) of the folder, errors ignored.
void remove_old_previews(const std::filesystem::path& folder);

// The frame as the preview's PNG; "Failed to encode preview PNG: {}" when it cannot be.
tl::expected<std::vector<std::uint8_t>, std::string> encode_capture_preview(
    const CaptureFrame& frame, PngOptions options = {});

// Writes an encoded preview into the private image folder, after the older ones are gone;
// the file's full path.
tl::expected<std::string, std::string> write_capture_preview(
    std::span<const std::uint8_t> png, const base::Result<std::filesystem::path>& folder,
    std::chrono::system_clock::time_point now);

// Writes the frame as the capture's preview into the private image folder (or the reason
// it could not be made) and returns the file's full path. Older previews are gone first,
// so two never coexist.
tl::expected<std::string, std::string> write_capture_preview(
    const CaptureFrame& frame, const base::Result<std::filesystem::path>& folder,
    std::chrono::system_clock::time_point now, PngOptions options = {});

}  // namespace capture
