/*
 * Turns the configuration into JSON in two steps: an ordered tree whose members keep the order of
 * assignment, then text built by write_value. The file and page forms share both steps and differ
 * only in the indent given to dump, where a negative one means no white space. Floating-point
 * numbers get their text from format_f64, and the rest from nlohmann. The member names must match
 * the reader's key tables, since the reader skips names it does not know.
 */
#include "config/writer.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

namespace config {
namespace {

using ordered = nlohmann::ordered_json;

// JSON has no form for NaN or infinity, so they become null in the tree itself, however it is
// later written out.
ordered number(double value) {
    if (!std::isfinite(value)) return nullptr;
    return value;
}

// The order of these assignments is the order in the output. enableDragging and
// dragRequiresModifier, which the reader accepts, are not written.
ordered general_to_value(const GeneralConfig& g) {
    ordered out = ordered::object();
    // An empty mode is written as null, which read_drag_mode turns back into an empty mode.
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
    // An empty list is left out, so the reader keeps the member default for it.
    if (!g.color_order.empty()) out["colorOrder"] = g.color_order;
    out["autoStart"] = g.auto_start;
    out["theme"] = to_string(g.theme);
    return out;
}

// The shortest digits that read back to the same value, laid out as plain decimals
// for magnitudes from 1e-5 to below 1e16 and in exponent form (no "+", no padded
// exponent) beyond; a whole value always keeps ".0".
std::string format_f64(double value) {
    // The value must be finite, which write_value checks. The longest shortest-form double takes
    // 24 characters, as in -1.7976931348623157e+308, so the buffer cannot run out.
    char buffer[64];
    auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    std::string out;
    if (text.front() == '-') {
        out.push_back('-');
        text.remove_prefix(1);
    }
    auto e = text.find('e');
    std::string digits;
    // Drops the point so that it can be placed anew: 1234.5 arrives as 1.2345e+03 and gives the
    // digits 12345, exponent 3 and point 4.
    for (char c : text.substr(0, e)) {
        if (c != '.') digits.push_back(c);
    }
    int exponent = 0;
    std::string_view power = text.substr(e + 1);
    // std::from_chars accepts a minus sign but no plus; with the plus left in, the exponent would
    // stay 0.
    if (!power.empty() && power.front() == '+') power.remove_prefix(1);
    std::from_chars(power.data(), power.data() + power.size(), exponent);
    auto length = static_cast<int>(digits.size());
    int point = exponent + 1;  // digits before the decimal point
    // Whole values: 1500 has the digits 15 and point 4, so two zeros and ".0" follow. Zero has one
    // digit and point 1 and gives 0.0.
    if (point >= length && point <= 16) {
        out += digits;
        out.append(static_cast<std::size_t>(point - length), '0');
        out += ".0";
    } else if (point > 0 && point <= 16) {
        // The point falls inside the digits: 12345 with point 4 gives 1234.5.
        out += digits.substr(0, static_cast<std::size_t>(point));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(point));
    } else if (point > -5 && point <= 0) {
        // Small values: 0.00015 is 1.5e-04, so point is -3 and three zeros go before 15.
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else {
        // Very large or small values: 1e16 has point 17 and is written as 1e16, without a fraction
        // because it has one digit.
        out += digits.front();
        if (length > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'e';
        out += std::to_string(exponent);
    }
    return out;
}

void newline(std::string& out, int indent, int level) {
    if (indent < 0) return;
    out.push_back('\n');
    out.append(static_cast<std::size_t>(indent * level), ' ');
}

// nlohmann's own writer pads exponents and adds "+", so numbers are written here;
// strings, integers and literals keep its text.
void write_value(std::string& out, const ordered& value, int indent, int level) {
    if (value.is_object() || value.is_array()) {
        bool object = value.is_object();
        // Without this case an empty container would get a line break between its brackets in the
        // indented form.
        if (value.empty()) {
            out += object ? "{}" : "[]";
            return;
        }
        out.push_back(object ? '{' : '[');
        bool first = true;
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!first) out.push_back(',');
            first = false;
            newline(out, indent, level + 1);
            if (object) {
                // Wrapping the key in a JSON string gives it the same quoting and escaping as a
                // text value.
                out += ordered(it.key()).dump();
                out += indent < 0 ? ":" : ": ";
            }
            write_value(out, *it, indent, level + 1);
        }
        newline(out, indent, level);
        out.push_back(object ? '}' : ']');
        return;
    }
    // Integers do not come here, so a cursor scale is written as 125 while a position is written
    // as 125.0.
    if (value.is_number_float()) {
        double number = value.get<double>();
        out += std::isfinite(number) ? format_f64(number) : "null";
        return;
    }
    out += value.dump();
}

// nlohmann throws on text that is not UTF-8. The exception becomes an error result here, and the
// partly built text is dropped.
base::Result<std::string> dump(const ordered& value, int indent) {
    try {
        std::string out;
        write_value(out, value, indent, 0);
        return out;
    } catch (const nlohmann::json::exception& error) {
        return base::fail(base::AppError::other(error.what()));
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
    // nlohmann reads a list of pairs that each begin with a string as an object, not as an array
    // of arrays.
    out["shortcuts"] =
        ordered{{"toggleDrawing", s.toggle_drawing},         {"clearDrawing", s.clear_drawing},
                {"togglePenetration", s.toggle_penetration}, {"screenshot", s.screenshot},
                {"pinFromClipboard", s.pin_from_clipboard},  {"zoom", s.zoom}};
    out["general"] = general_to_value(config.general);
    // Written even when neither position is set, and is then {}.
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

base::Result<std::string> app_config_to_file_text(const AppConfig& config) {
    return dump(app_config_to_value(config), 2);
}

base::Result<std::string> app_config_to_json(const AppConfig& config) {
    return dump(app_config_to_value(config), -1);
}

}  // namespace config
