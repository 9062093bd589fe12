#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "shell/shell.hpp"

namespace overlay {

// Brings an existing settings window to the front, optionally on a tab; never
// creates one. `apply_brand_icons` runs after it was shown and focused.
void show_settings_window(shell::App& app, const std::optional<std::string>& tab,
                          const std::function<void(shell::App&)>& apply_brand_icons = {});

// A payload-free event (null) for the overlay page only.
shell::Result<void> emit_to_overlay(shell::App& app, std::string_view event);

// The platform id of the first listed window that exists and has one.
std::optional<std::uint64_t> first_window_hwnd(shell::App& app,
                                               std::span<const std::string_view> labels);

}  // namespace overlay
