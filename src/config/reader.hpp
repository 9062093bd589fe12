#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/json_reader.hpp"
#include "base/result.hpp"
#include "config/model.hpp"

// Turns JSON into configuration values: tolerant where a wrong value can fall back to
// a default, strict about booleans, numbers, strings and the shape of the blocks.
// Every failure is one error whose text names the place, and no value.
namespace config {

inline constexpr std::size_t kGeneralFieldCount = 24;
inline constexpr std::size_t kShortcutFieldCount = 6;

// 0 to 23 for the fields of GeneralConfig in declaration order, 24 for any other key.
std::size_t match_general_field(std::string_view key);
// 0 to 5 for the shortcut fields, 6 for any other key.
std::size_t match_shortcut_field(std::string_view key);

base::Result<AppConfig> parse_app_config(std::string_view text);

base::Result<Shortcuts> parse_shortcuts(const base::json::Value& value);
base::Result<GeneralConfig> parse_general_config(const base::json::Value& value);
base::Result<UiConfig> parse_ui_config(const base::json::Value& value);
base::Result<std::optional<ToolbarPositionConfig>> parse_toolbar_position(
    const base::json::Value& value);
base::Result<LineWidthsConfig> parse_line_widths(const base::json::Value& value);

// The same rules for a block that arrives as a command argument.
base::Result<GeneralConfig> parse_general_config(const nlohmann::json& value);
base::Result<Shortcuts> parse_shortcuts(const nlohmann::json& value);
base::Result<std::optional<ToolbarPositionConfig>> parse_toolbar_position(
    const nlohmann::json& value);

// Field readers.
std::optional<DragMode> read_drag_mode(const base::json::Value& value);
std::uint32_t read_cursor_scale(const base::json::Value& value);
std::vector<std::string> parse_color_order(const base::json::Value& value);
base::Result<std::uint32_t> read_line_width(const base::json::Value& value);

}  // namespace config
