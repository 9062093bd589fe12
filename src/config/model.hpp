/*
 * Holds the whole configuration as plain value types, with AppConfig at the root owning the
 * shortcuts, general and interface blocks. Copies are independent and equality compares every
 * member, nested blocks included. The types accept any value; ranges and allowed words are
 * enforced by the normalising functions, which run on loaded files and on the start value.
 */
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace config {

// Files with a lower number are migrated on load and then stamped with this one, so a new
// migration step needs it raised.
inline constexpr std::uint32_t CONFIG_VERSION = 2;

// The order is the default order of the colours, and missing ones are added in it. Entries must be
// in upper case, because user entries are converted to upper case before they are compared.
inline constexpr std::array<std::string_view, 8> DEFAULT_PALETTE = {
    "#FF3B30", "#FF6B35", "#FFCC02", "#34C759", "#007AFF", "#5856D6", "#FFFFFF", "#000000"};

enum class DragMode : std::uint8_t { Off, Hover, Modifier };
enum class ToolbarVisibility : std::uint8_t { Space, Always };
enum class DefaultEntryMode : std::uint8_t { Screen, Whiteboard };
enum class WhiteboardBackground : std::uint8_t { White, Black };
enum class EraserMode : std::uint8_t { Stroke, Object };
enum class LaserMode : std::uint8_t { Trail, Writing };
enum class PenCursorStyle : std::uint8_t { Pen, Dot };
enum class CrosshairCursorStyle : std::uint8_t { Crosshair, Dot };
enum class SelectionMode : std::uint8_t { Rect, Lasso };
enum class ThemePreference : std::uint8_t { Dark, Light, System };

// The members have no defaults of their own: a bare Shortcuts holds empty strings, and
// default_shortcuts supplies the real values.
struct Shortcuts {
    std::string toggle_drawing;
    std::string clear_drawing;
    std::string toggle_penetration;
    std::string screenshot;
    std::string pin_from_clipboard;
    std::string zoom;

    bool operator==(const Shortcuts&) const = default;
};

struct LineWidthsConfig {
    // 325 is one of the widths snap_line_width can return, so the default passes through
    // normalisation unchanged.
    std::uint32_t stroke = 325;
    std::uint32_t highlighter = 325;
    std::uint32_t eraser = 325;
    std::uint32_t text = 325;

    bool operator==(const LineWidthsConfig&) const = default;
};

// Member defaults are those of a block that is present but lacks the key.
struct GeneralConfig {
    // Empty until normalize_general_config derives it from the two flags below, which it then
    // clears.
    std::optional<DragMode> drag_mode;
    bool enable_dragging = false;
    // Takes precedence over enable_dragging when both are set and drag_mode is empty.
    bool drag_requires_modifier = false;
    std::optional<std::string> locale;
    bool preserve_drawings = false;
    bool whiteboard_preserve_drawings = false;
    // Kept within 1 to 90, both included; anything else becomes 15.
    double angle_snap_step = 15.0;
    ToolbarVisibility toolbar_visibility = ToolbarVisibility::Space;
    DefaultEntryMode default_entry_mode = DefaultEntryMode::Screen;
    WhiteboardBackground whiteboard_background = WhiteboardBackground::White;
    EraserMode eraser_mode = EraserMode::Stroke;
    LaserMode laser_mode = LaserMode::Trail;
    PenCursorStyle pen_cursor_style = PenCursorStyle::Pen;
    CrosshairCursorStyle crosshair_cursor_style = CrosshairCursorStyle::Crosshair;
    SelectionMode selection_mode = SelectionMode::Rect;
    // Normalised to the nearest of 100, 125, 150 and 200.
    std::uint32_t cursor_scale = 100;
    bool auto_revert_to_pen = false;
    bool reverse_arrow_direction = false;
    bool guide_lines = false;
    bool ink_taper = true;
    LineWidthsConfig line_widths;
    // After normalisation either empty, which stands for the palette's own order, or a full
    // arrangement of all eight colours.
    std::vector<std::string> color_order;
    // May be overwritten by sync_autostart when the system's registration can't be brought to this
    // value.
    bool auto_start = true;
    ThemePreference theme = ThemePreference::Dark;

    // A NaN in a double would make a configuration unequal to itself; normalisation removes it
    // from angle_snap_step.
    bool operator==(const GeneralConfig&) const = default;
};

struct ToolbarPositionConfig {
    double left = 0.0;
    double top = 0.0;
    // After normalisation "logical", "physical" or empty.
    std::optional<std::string> coord_space;

    bool operator==(const ToolbarPositionConfig&) const = default;
};

struct UiConfig {
    std::optional<ToolbarPositionConfig> toolbar_position;
    std::optional<ToolbarPositionConfig> toolbar_window_position;

    bool operator==(const UiConfig&) const = default;
};

struct AppConfig {
    // 0 is below CONFIG_VERSION, so a file that leaves this value in place is migrated on load.
    std::uint32_t config_version = 0;
    Shortcuts shortcuts;
    GeneralConfig general;
    UiConfig ui;

    bool operator==(const AppConfig&) const = default;
};

Shortcuts default_shortcuts();
// The block default: used when a document has no general block at all.
GeneralConfig default_general_config();
std::string default_pin_from_clipboard_shortcut();
std::string default_zoom_shortcut();

// What AppState holds before the configuration file is read.
AppConfig startup_config();

// A copy that owns everything it holds; callers take it under the AppState lock.
inline AppConfig clone_app_config(const AppConfig& config) {
    return config;
}

// JSON words of the enumerations.
std::string_view to_string(DragMode value);
std::string_view to_string(ToolbarVisibility value);
std::string_view to_string(DefaultEntryMode value);
std::string_view to_string(WhiteboardBackground value);
std::string_view to_string(EraserMode value);
std::string_view to_string(LaserMode value);
std::string_view to_string(PenCursorStyle value);
std::string_view to_string(CrosshairCursorStyle value);
std::string_view to_string(SelectionMode value);
std::string_view to_string(ThemePreference value);

}  // namespace config
