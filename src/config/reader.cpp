/*
 * Turns JSON into typed settings, starting from defaults and overwriting a field when its key or
 * array position is present. Each block parser hands read_block a key table and a lambda that
 * takes a field index, so the table, the index cases and the arrays of field pointers must keep
 * one order. The top-level reader goes down into shortcuts, general and ui in the same way, and
 * the first error ends the whole read. Unknown enumeration words and unusable cursor scales take a
 * fallback instead of failing. The nlohmann overloads convert their argument and then follow the
 * same path.
 */
#include "config/reader.hpp"

#include <array>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "config/normalize.hpp"

namespace config {
namespace {

namespace json = base::json;
using json::Value;
using Kind = json::Value::Kind;

// A key's position is the case number in parse_general_config and, for a block stored as an array,
// the position of its element. Moving or inserting a key means renumbering the cases. A list
// shorter than kGeneralFieldCount still compiles and ends in empty names, which would match an
// empty key.
constexpr std::array<std::string_view, kGeneralFieldCount> kGeneralKeys = {
    "dragMode",
    "enableDragging",
    "dragRequiresModifier",
    "locale",
    "preserveDrawings",
    "whiteboardPreserveDrawings",
    "angleSnapStep",
    "toolbarVisibility",
    "defaultEntryMode",
    "whiteboardBackground",
    "eraserMode",
    "laserMode",
    "penCursorStyle",
    "crosshairCursorStyle",
    "selectionMode",
    "cursorScale",
    "autoRevertToPen",
    "reverseArrowDirection",
    "guideLines",
    "inkTaper",
    "lineWidths",
    "colorOrder",
    "autoStart",
    "theme"};
// The two required shortcuts must stay in front, because parse_shortcuts checks indices 0 and 1 by
// position.
constexpr std::array<std::string_view, kShortcutFieldCount> kShortcutKeys = {
    "toggleDrawing", "clearDrawing", "togglePenetration", "screenshot", "pinFromClipboard", "zoom"};
constexpr std::array<std::string_view, 4> kAppKeys = {"configVersion", "shortcuts", "general",
                                                      "ui"};
constexpr std::array<std::string_view, 4> kLineWidthKeys = {"stroke", "highlighter", "eraser",
                                                            "text"};
constexpr std::array<std::string_view, 2> kUiKeys = {"toolbarPosition", "toolbarWindowPosition"};
// The index of "coordSpace" must stay 2: parse_toolbar_position reads that one as text and the
// other two as numbers.
constexpr std::array<std::string_view, 3> kPositionKeys = {"left", "top", "coordSpace"};

// Returns the bare error side, so readers with different result types can all return it unchanged.
tl::unexpected<base::AppError> invalid_type(const Value& value, std::string_view expected) {
    return base::fail(base::AppError::other(json::at(
        fmt::format("invalid type: {}, expected {}", json::describe(value), expected), value.end)));
}

template <std::size_t N>
std::size_t match_key(const std::array<std::string_view, N>& keys, std::string_view key) {
    // A linear search whose "not found" answer is N, one past the last valid index; callers must
    // compare with N before they index with the result.
    for (std::size_t i = 0; i < N; ++i) {
        if (keys[i] == key) return i;
    }
    return N;
}

// The common scheme of every block: an object read member by member in document
// order (repeated known keys refused), or an array read in declaration order.
// `read` takes the field index and its value; `finish` checks what was not seen.
template <std::size_t N, class Read, class Finish>
base::Result<void> read_block(const Value& value, const std::array<std::string_view, N>& keys,
                              std::string_view expected, Read read, Finish finish) {
    // Filled by both forms below, so that finish can ask for required fields without knowing
    // whether the block was an object or an array.
    std::array<bool, N> seen{};
    if (value.kind == Kind::Object) {
        for (const json::Member& member : value.members) {
            std::size_t index = match_key(keys, member.key);
            // Unknown members are skipped before the duplicate check, so they may even repeat
            // without an error.
            if (index == N) continue;
            // Checked before the value is read; otherwise a later member would silently replace an
            // earlier one.
            if (seen[index]) {
                return base::fail(base::AppError::other(
                    json::at(fmt::format("duplicate field `{}`", member.key), member.key_end)));
            }
            QUILLORA_TRY(read(index, member.value));
            seen[index] = true;
        }
        return finish(seen, value);
    }
    if (value.kind == Kind::Array) {
        // Only too many elements are refused here. With N = 4, three elements set fields 0 to 2
        // and leave field 3 at its default, while five elements are an error. A minimum length is
        // left to finish.
        if (value.items.size() > N) {
            return base::fail(base::AppError::other(
                json::at(fmt::format("invalid length {}, expected fewer elements in array",
                                     value.items.size()),
                         value.end)));
        }
        for (std::size_t i = 0; i < value.items.size(); ++i) {
            QUILLORA_TRY(read(i, value.items[i]));
            seen[i] = true;
        }
        return finish(seen, value);
    }
    return invalid_type(value, expected);
}

// The finish step for blocks in which every field has a default: an empty object or an empty array
// passes.
template <std::size_t N>
base::Result<void> no_required(const std::array<bool, N>&, const Value&) {
    return {};
}

base::Result<bool> read_bool(const Value& value) {
    if (value.kind != Kind::Bool) return invalid_type(value, "a boolean");
    return value.boolean;
}

base::Result<std::string> read_string(const Value& value) {
    if (value.kind != Kind::String) return invalid_type(value, "a string");
    return value.string;
}

// Null succeeds as an empty optional, while "" succeeds as a set but empty string, so the two stay
// distinct.
base::Result<std::optional<std::string>> read_optional_string(const Value& value) {
    if (value.kind == Kind::Null) return std::optional<std::string>{};
    if (value.kind != Kind::String) return invalid_type(value, "a string");
    return std::optional<std::string>(value.string);
}

base::Result<double> read_f64(const Value& value) {
    if (!value.is_number()) return invalid_type(value, "f64");
    return value.as_f64();
}

// Tells two failures apart: an integer that does not fit is an invalid value, anything else an
// invalid type. 4294967295 is accepted and 4294967296 is an invalid value.
base::Result<std::uint32_t> read_u32(const Value& value) {
    constexpr auto kMax = std::numeric_limits<std::uint32_t>::max();
    if (value.kind == Kind::Unsigned && value.unsigned_value <= kMax) {
        return static_cast<std::uint32_t>(value.unsigned_value);
    }
    if (value.kind == Kind::Unsigned || value.kind == Kind::Signed) {
        return base::fail(base::AppError::other(json::at(
            fmt::format("invalid value: {}, expected u32", json::describe(value)), value.end)));
    }
    return invalid_type(value, "u32");
}

bool is_word(const Value& value, std::string_view word) {
    return value.kind == Kind::String && value.string == word;
}

// Two-valued enumerations: only the second value's word selects it.
template <class E>
E read_pair_enum(const Value& value, std::string_view second_word) {
    // Relies on the enumerators having the values 0 and 1. A misspelled word, a number or null
    // gives the first enumerator without an error.
    return is_word(value, second_word) ? static_cast<E>(1) : static_cast<E>(0);
}

// Dark is not compared by name: it stands for its own word and for every value that is neither
// "light" nor "system".
ThemePreference read_theme(const Value& value) {
    if (is_word(value, "light")) return ThemePreference::Light;
    if (is_word(value, "system")) return ThemePreference::System;
    return ThemePreference::Dark;
}

}  // namespace

std::size_t match_general_field(std::string_view key) {
    return match_key(kGeneralKeys, key);
}
std::size_t match_shortcut_field(std::string_view key) {
    return match_key(kShortcutKeys, key);
}

// An unknown word or another kind gives no mode rather than a default one, and
// parse_general_config stores that empty value, so later code can tell it from a chosen mode.
std::optional<DragMode> read_drag_mode(const Value& value) {
    if (is_word(value, "off")) return DragMode::Off;
    if (is_word(value, "hover")) return DragMode::Hover;
    if (is_word(value, "modifier")) return DragMode::Modifier;
    return std::nullopt;
}

// Snaps a number to the nearest of four steps and cannot fail. Values outside the range end at the
// nearest step, so 1000 gives 200 and 10 gives 100; a value that is not a number gives 100.
std::uint32_t read_cursor_scale(const Value& value) {
    if (!value.is_number()) return 100;
    double v = value.as_f64();
    std::uint32_t best = 100;
    for (std::uint32_t candidate : {100u, 125u, 150u, 200u}) {
        // The strict comparison keeps the smaller step on a tie: 137.5 is 12.5 away from both 125
        // and 150 and stays at 125.
        if (std::fabs(v - candidate) < std::fabs(v - best)) best = candidate;
    }
    return best;
}

// Cannot fail: another kind gives an empty list, and items that are not strings are dropped. The
// order and any repeats are kept, so ["red", 3, "red"] gives "red" twice.
std::vector<std::string> parse_color_order(const Value& value) {
    std::vector<std::string> order;
    if (value.kind != Kind::Array) return order;
    for (const Value& item : value.items) {
        if (item.kind == Kind::String) order.push_back(item.string);
    }
    return order;
}

// Accepts two notations. A whole number goes to snap_line_width as it is, and a fraction is first
// multiplied by 100 and rounded, so 325 and 3.25 both arrive there as 325. Only a value that is
// not a number is an error; an unusable number gives 325.
base::Result<std::uint32_t> read_line_width(const Value& value) {
    if (!value.is_number()) return invalid_type(value, "f64");
    constexpr double kMax = 4294967295.0;
    double x = value.as_f64();
    // Must come before the casts, since converting a double outside the target's range is
    // undefined in C++. NaN passes both comparisons and is caught by isfinite.
    if (x < 0 || !std::isfinite(x) || x > kMax) return 325u;
    if (x == std::floor(x)) return snap_line_width(static_cast<std::uint32_t>(x));
    double y = std::round(x * 100.0);
    // Scaling can leave the range again: 50000000.5 passes the first check but becomes 5000000050,
    // which is above kMax.
    if (y < 0 || y > kMax) return 325u;
    return snap_line_width(static_cast<std::uint32_t>(y));
}

base::Result<LineWidthsConfig> parse_line_widths(const Value& value) {
    LineWidthsConfig widths;
    // Same order as kLineWidthKeys, so the field index picks its target directly.
    std::array<std::uint32_t*, 4> fields = {&widths.stroke, &widths.highlighter, &widths.eraser,
                                            &widths.text};
    QUILLORA_TRY(read_block(
        value, kLineWidthKeys, "struct LineWidthsConfig",
        [&](std::size_t index, const Value& item) -> base::Result<void> {
            *fields[index] = QUILLORA_TRY(read_line_width(item));
            return {};
        },
        no_required<4>));
    return widths;
}

// Null means no position. An empty object is different: it gives a set position whose members keep
// their defaults.
base::Result<std::optional<ToolbarPositionConfig>> parse_toolbar_position(const Value& value) {
    if (value.kind == Kind::Null) return std::optional<ToolbarPositionConfig>{};
    ToolbarPositionConfig position;
    QUILLORA_TRY(read_block(
        value, kPositionKeys, "struct ToolbarPositionConfig",
        [&](std::size_t index, const Value& item) -> base::Result<void> {
            if (index == 2) {
                position.coord_space = QUILLORA_TRY(read_optional_string(item));
                return {};
            }
            (index == 0 ? position.left : position.top) = QUILLORA_TRY(read_f64(item));
            return {};
        },
        no_required<3>));
    return std::optional<ToolbarPositionConfig>(std::move(position));
}

// Both positions use the same parser, so null under either key leaves that position unset and does
// not affect the other.
base::Result<UiConfig> parse_ui_config(const Value& value) {
    UiConfig ui;
    QUILLORA_TRY(read_block(
        value, kUiKeys, "struct UiConfig",
        [&](std::size_t index, const Value& item) -> base::Result<void> {
            (index == 0 ? ui.toolbar_position : ui.toolbar_window_position) =
                QUILLORA_TRY(parse_toolbar_position(item));
            return {};
        },
        no_required<2>));
    return ui;
}

// Only toggleDrawing and clearDrawing must be present. The defaults are filled in before
// read_block runs, so a missing optional key simply leaves its value alone.
base::Result<Shortcuts> parse_shortcuts(const Value& value) {
    Shortcuts shortcuts = default_shortcuts();
    std::array<std::string*, kShortcutFieldCount> fields = {
        &shortcuts.toggle_drawing, &shortcuts.clear_drawing,      &shortcuts.toggle_penetration,
        &shortcuts.screenshot,     &shortcuts.pin_from_clipboard, &shortcuts.zoom};
    // The key-missing defaults of the last four are those of default_shortcuts.
    shortcuts.pin_from_clipboard = default_pin_from_clipboard_shortcut();
    shortcuts.zoom = default_zoom_shortcut();
    QUILLORA_TRY(read_block(
        value, kShortcutKeys, "struct Shortcuts",
        [&](std::size_t index, const Value& item) -> base::Result<void> {
            *fields[index] = QUILLORA_TRY(read_string(item));
            return {};
        },
        [](const std::array<bool, kShortcutFieldCount>& seen,
           const Value& block) -> base::Result<void> {
            // Decides which message a short block gets: an array is reported by its length, an
            // object by the name of its first missing field. So [] gives "invalid length 0" and {}
            // gives "missing field `toggleDrawing`". An array with two or more elements has both
            // fields seen and passes the loop below.
            if (block.kind == Kind::Array && block.items.size() < 2) {
                return base::fail(base::AppError::other(json::at(
                    fmt::format("invalid length {}, expected struct Shortcuts with 6 elements",
                                block.items.size()),
                    block.end)));
            }
            for (std::size_t i = 0; i < 2; ++i) {
                if (!seen[i]) {
                    return base::fail(base::AppError::other(
                        json::at(fmt::format("missing field `{}`", kShortcutKeys[i]), block.end)));
                }
            }
            return {};
        }));
    return shortcuts;
}

// Booleans, the locale, the angle step and the line widths can fail the whole block. The
// enumerations, cursor scale and color order cannot, so a misspelled eraser mode costs only that
// setting, while a boolean written as text refuses everything.
base::Result<GeneralConfig> parse_general_config(const Value& value) {
    GeneralConfig g;  // member defaults are the key-missing defaults
    auto read = [&](std::size_t index, const Value& item) -> base::Result<void> {
        auto set_bool = [&](bool& field) -> base::Result<void> {
            field = QUILLORA_TRY(read_bool(item));
            return {};
        };
        switch (index) {
            case 0:
                g.drag_mode = read_drag_mode(item);
                return {};
            case 1:
                return set_bool(g.enable_dragging);
            case 2:
                return set_bool(g.drag_requires_modifier);
            case 3: {
                g.locale = QUILLORA_TRY(read_optional_string(item));
                return {};
            }
            case 4:
                return set_bool(g.preserve_drawings);
            case 5:
                return set_bool(g.whiteboard_preserve_drawings);
            case 6: {
                // Stored as read; this parser checks the type and not the range.
                g.angle_snap_step = QUILLORA_TRY(read_f64(item));
                return {};
            }
            case 7:
                g.toolbar_visibility = read_pair_enum<ToolbarVisibility>(item, "always");
                return {};
            case 8:
                g.default_entry_mode = read_pair_enum<DefaultEntryMode>(item, "whiteboard");
                return {};
            case 9:
                g.whiteboard_background = read_pair_enum<WhiteboardBackground>(item, "black");
                return {};
            case 10:
                g.eraser_mode = read_pair_enum<EraserMode>(item, "object");
                return {};
            case 11:
                g.laser_mode = read_pair_enum<LaserMode>(item, "writing");
                return {};
            case 12:
                g.pen_cursor_style = read_pair_enum<PenCursorStyle>(item, "dot");
                return {};
            case 13:
                g.crosshair_cursor_style = read_pair_enum<CrosshairCursorStyle>(item, "dot");
                return {};
            case 14:
                g.selection_mode = read_pair_enum<SelectionMode>(item, "lasso");
                return {};
            case 15:
                g.cursor_scale = read_cursor_scale(item);
                return {};
            case 16:
                return set_bool(g.auto_revert_to_pen);
            case 17:
                return set_bool(g.reverse_arrow_direction);
            case 18:
                return set_bool(g.guide_lines);
            case 19:
                return set_bool(g.ink_taper);
            case 20: {
                // Replaces the widths as a group, so a width missing from the nested block takes
                // the default of LineWidthsConfig.
                g.line_widths = QUILLORA_TRY(parse_line_widths(item));
                return {};
            }
            case 21:
                g.color_order = parse_color_order(item);
                return {};
            case 22:
                return set_bool(g.auto_start);
            case 23:
                g.theme = read_theme(item);
                return {};
            // read_block passes indices below kGeneralFieldCount only, so this is reached if that
            // count grows without a new case, and the new field is then ignored.
            default:
                return {};
        }
    };
    QUILLORA_TRY(read_block(value, kGeneralKeys, "struct GeneralConfig", read,
                            no_required<kGeneralFieldCount>));
    return g;
}

namespace {

base::Result<AppConfig> read_app_config(const Value& value) {
    AppConfig config;
    // A document without configVersion reads as version 0, the same as one that states 0.
    config.config_version = 0;
    config.shortcuts = default_shortcuts();
    // Used only when "general" is absent. A block that is present starts from the member defaults
    // in parse_general_config instead.
    config.general = default_general_config();
    QUILLORA_TRY(read_block(
        value, kAppKeys, "struct AppConfig",
        [&](std::size_t index, const Value& item) -> base::Result<void> {
            switch (index) {
                case 0: {
                    config.config_version = QUILLORA_TRY(read_u32(item));
                    return {};
                }
                case 1: {
                    config.shortcuts = QUILLORA_TRY(parse_shortcuts(item));
                    return {};
                }
                case 2: {
                    config.general = QUILLORA_TRY(parse_general_config(item));
                    return {};
                }
                // Index 3, "ui", is the only one left, because read_block filters out unknown
                // keys.
                default: {
                    config.ui = QUILLORA_TRY(parse_ui_config(item));
                    return {};
                }
            }
        },
        no_required<4>));
    return config;
}

}  // namespace

// Syntax errors and errors in the values come back through the same result, and a failure never
// carries a partly filled config.
base::Result<AppConfig> parse_app_config(std::string_view text) {
    return read_app_config(QUILLORA_TRY(json::parse(text)));
}

// An nlohmann object holds one value per key, so repeated keys have already been merged and the
// duplicate check in read_block finds none here.
base::Result<GeneralConfig> parse_general_config(const nlohmann::json& value) {
    return parse_general_config(json::from_nlohmann(value));
}
// The required fields apply to this form too: an argument with only some optional shortcuts is
// refused.
base::Result<Shortcuts> parse_shortcuts(const nlohmann::json& value) {
    return parse_shortcuts(json::from_nlohmann(value));
}
base::Result<std::optional<ToolbarPositionConfig>> parse_toolbar_position(
    const nlohmann::json& value) {
    return parse_toolbar_position(json::from_nlohmann(value));
}

}  // namespace config
