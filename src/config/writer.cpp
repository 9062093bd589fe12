#include "config/writer.hpp"

#include <cmath>

namespace config {
namespace {

using ordered = nlohmann::ordered_json;

ordered number(double value) {
    if (!std::isfinite(value)) return nullptr;
    return value;
}

ordered general_to_value(const GeneralConfig& g) {
    ordered out = ordered::object();
    out["dragMode"] = g.drag_mode ? ordered(std::string(to_string(*g.drag_mode))) : ordered();
    if (g.locale) out["locale"] = *g.locale;
    out["preserveDrawings"] = g.preserve_drawings;
    out["whiteboardPreserveDrawings"] = g.whiteboard_preserve_drawings;
    out["angleSnapStep"] = number(g.angle_snap_step);
    out["toolbarVisibility"] = to_string(g.toolbar_visibility);
    out["defaultEntryMode"] = to_string(g.default_entry_mode);
    out["whiteboardBackground"] = to_string(g.whiteboard_background);
    out["eraserMode"] = to_string(g.eraser_mode);
    out["laserMode"] = to_string(g.laser_mode);
    out["penCursorStyle"] = to_string(g.pen_cursor_style);
    out["crosshairCursorStyle"] = to_string(g.crosshair_cursor_style);
    out["selectionMode"] = to_string(g.selection_mode);
    out["cursorScale"] = g.cursor_scale;
    out["autoRevertToPen"] = g.auto_revert_to_pen;
    out["reverseArrowDirection"] = g.reverse_arrow_direction;
    out["guideLines"] = g.guide_lines;
    out["inkTaper"] = g.ink_taper;
    ordered widths = ordered::object();
    widths["stroke"] = g.line_widths.stroke;
    widths["highlighter"] = g.line_widths.highlighter;
    widths["eraser"] = g.line_widths.eraser;
    widths["text"] = g.line_widths.text;
    out["lineWidths"] = std::move(widths);
    if (!g.color_order.empty()) out["colorOrder"] = g.color_order;
    out["autoStart"] = g.auto_start;
    out["theme"] = to_string(g.theme);
    return out;
}

tl::expected<std::string, std::string> dump(const ordered& value, int indent) {
    try {
        return value.dump(indent);
    } catch (const nlohmann::json::exception& error) {
        return tl::unexpected(std::string(error.what()));
    }
}

}  // namespace

ordered toolbar_position_to_json(const std::optional<ToolbarPositionConfig>& position) {
    if (!position) return nullptr;
    ordered out = ordered::object();
    out["left"] = number(position->left);
    out["top"] = number(position->top);
    if (position->coord_space) out["coordSpace"] = *position->coord_space;
    return out;
}

ordered app_config_to_value(const AppConfig& config) {
    ordered out = ordered::object();
    out["configVersion"] = config.config_version;
    const Shortcuts& s = config.shortcuts;
    out["shortcuts"] =
        ordered{{"toggleDrawing", s.toggle_drawing},         {"clearDrawing", s.clear_drawing},
                {"togglePenetration", s.toggle_penetration}, {"screenshot", s.screenshot},
                {"pinFromClipboard", s.pin_from_clipboard},  {"zoom", s.zoom}};
    out["general"] = general_to_value(config.general);
    ordered ui = ordered::object();
    if (config.ui.toolbar_position) {
        ui["toolbarPosition"] = toolbar_position_to_json(config.ui.toolbar_position);
    }
    if (config.ui.toolbar_window_position) {
        ui["toolbarWindowPosition"] = toolbar_position_to_json(config.ui.toolbar_window_position);
    }
    out["ui"] = std::move(ui);
    return out;
}

tl::expected<std::string, std::string> app_config_to_file_text(const AppConfig& config) {
    return dump(app_config_to_value(config), 2);
}

tl::expected<std::string, std::string> app_config_to_json(const AppConfig& config) {
    return dump(app_config_to_value(config), -1);
}

}  // namespace config
