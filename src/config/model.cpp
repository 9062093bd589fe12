/*
 * Supplies the built-in configuration values and the words that stand for each enumeration.
 * startup_config joins the shortcut and general defaults and normalises them, so they obey the
 * same rules as a loaded file.
 */
#include "config/model.hpp"

#include "config/normalize.hpp"

namespace config {

Shortcuts default_shortcuts() {
    return Shortcuts{
        .toggle_drawing = "Ctrl+Shift+D",
        .clear_drawing = "Ctrl+Shift+C",
        .toggle_penetration = "Ctrl+Shift+X",
        .screenshot = "Alt+S",
        .pin_from_clipboard = "Alt+D",
        .zoom = "Alt+Shift+Z",
    };
}

GeneralConfig default_general_config() {
    GeneralConfig general;
    // Differs from the member default: a document without a general block gets true here, one
    // whose block merely lacks the key gets false.
    general.whiteboard_preserve_drawings = true;
    return general;
}

// Repeats the value in default_shortcuts, as the zoom function below does; change both places
// together.
std::string default_pin_from_clipboard_shortcut() {
    return "Alt+D";
}
std::string default_zoom_shortcut() {
    return "Alt+Shift+Z";
}

AppConfig startup_config() {
    AppConfig config;
    config.config_version = CONFIG_VERSION;
    config.shortcuts = default_shortcuts();
    config.general = default_general_config();
    // Turns the empty drag_mode into Off, so that code reading the start value finds a mode set.
    normalize_general_config(config.general);
    return config;
}

std::string_view to_string(DragMode value) {
    switch (value) {
        case DragMode::Off:
            return "off";
        case DragMode::Hover:
            return "hover";
        case DragMode::Modifier:
            return "modifier";
    }
    // Reached only by a value outside the enumerators, such as one made by a cast.
    return "off";
}
// Any value but Always gives "space". The two-value functions below work the same way, so a third
// enumerator would need its own branch.
std::string_view to_string(ToolbarVisibility value) {
    return value == ToolbarVisibility::Always ? "always" : "space";
}
std::string_view to_string(DefaultEntryMode value) {
    return value == DefaultEntryMode::Whiteboard ? "whiteboard" : "screen";
}
std::string_view to_string(WhiteboardBackground value) {
    return value == WhiteboardBackground::Black ? "black" : "white";
}
std::string_view to_string(EraserMode value) {
    return value == EraserMode::Object ? "object" : "stroke";
}
std::string_view to_string(LaserMode value) {
    return value == LaserMode::Writing ? "writing" : "trail";
}
std::string_view to_string(PenCursorStyle value) {
    return value == PenCursorStyle::Dot ? "dot" : "pen";
}
std::string_view to_string(CrosshairCursorStyle value) {
    return value == CrosshairCursorStyle::Dot ? "dot" : "crosshair";
}
std::string_view to_string(SelectionMode value) {
    return value == SelectionMode::Lasso ? "lasso" : "rect";
}
std::string_view to_string(ThemePreference value) {
    switch (value) {
        case ThemePreference::Dark:
            return "dark";
        case ThemePreference::Light:
            return "light";
        case ThemePreference::System:
            return "system";
    }
    // The fallback matches the default theme in GeneralConfig.
    return "dark";
}

}  // namespace config
