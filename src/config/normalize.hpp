/*
 * Declares adjustments for configuration values; the JSON reader passes each usable line width
 * through snap_line_width.
 */
#pragma once

#include <cstdint>

#include "config/model.hpp"

namespace config {

void normalize_general_config(GeneralConfig& general);
std::uint32_t snap_line_width(std::uint32_t width);
ToolbarPositionConfig normalize_toolbar_position(const ToolbarPositionConfig& position);

}  // namespace config
