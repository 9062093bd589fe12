#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/result.hpp"
#include "config/model.hpp"

namespace config {

// Members in the order of the stored document; unset optional members left out.
nlohmann::ordered_json app_config_to_value(const AppConfig& config);
nlohmann::ordered_json toolbar_position_to_json(
    const std::optional<ToolbarPositionConfig>& position);

// File form: indented by two spaces, no final line break. Fails only on text that is
// not UTF-8.
base::Result<std::string> app_config_to_file_text(const AppConfig& config);
// Page form (get_config, "config-changed"): the same tokens without white space.
base::Result<std::string> app_config_to_json(const AppConfig& config);

inline GeneralConfig clone_general_config(const GeneralConfig& general) {
    return general;
}

}  // namespace config
