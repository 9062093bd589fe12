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

// "capture-preview-<unix ms>.bmp"; 0 for a time before 1970.
std::string preview_file_name(std::chrono::system_clock::time_point now);

// Deletes every earlier "capture-preview-" file (.png or .bmp) of the folder, errors ignored.
void remove_old_previews(const std::filesystem::path& folder);

// The frame as the preview's file: an uncompressed 32-bit top-down BMP. The preview is on
// the way to the frozen screen, and a PNG of a busy 4K desktop takes most of a second to
// compress and longer to decode than the raw bytes take to read; "Failed to encode
// preview: {}" when the frame cannot be one.
tl::expected<std::vector<std::uint8_t>, std::string> encode_capture_preview(
    const CaptureFrame& frame);

// Writes an encoded preview into the private image folder, after the older ones are gone;
// the file's full path.
tl::expected<std::string, std::string> write_capture_preview(
    std::span<const std::uint8_t> encoded, const base::Result<std::filesystem::path>& folder,
    std::chrono::system_clock::time_point now);

// Writes the frame as the capture's preview into the private image folder (or the reason
// it could not be made) and returns the file's full path. Older previews are gone first,
// so two never coexist.
tl::expected<std::string, std::string> write_capture_preview(
    const CaptureFrame& frame, const base::Result<std::filesystem::path>& folder,
    std::chrono::system_clock::time_point now);

}  // namespace capture
