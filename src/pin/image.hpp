#pragma once

// A pin's picture: its background colour, its PNG bytes from its file, and writing a copy
// where the user chose.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "pin/manager.hpp"

namespace pin {

// The mean of about 8192 evenly spaced pixels' colour bytes (alpha ignored, not
// premultiplied); #111111 for fewer than 4 bytes.
Rgba average_color(std::span<const std::uint8_t> rgba);

// The file's bytes when it is a PNG, else the image decoded and encoded as PNG.
base::Result<std::vector<std::uint8_t>> load_pin_png(const std::string& path);

// The name the save dialog proposes: the page's, trimmed, when it is a plain "….png".
std::string pin_save_file_name(const std::optional<std::string>& requested);

// Writes a temporary file beside `target` and renames it over, so a failed save never
// leaves a half-written file where an earlier one was.
base::Result<void> save_file_replacing(const std::filesystem::path& target,
                                       std::span<const std::uint8_t> bytes);

}  // namespace pin
