/*
 * Forces configuration values into the ranges and sets the program supports, replacing bad ones
 * instead of rejecting the file. Numbers snap to the nearest permitted step, the older dragging
 * flags fold into one mode, and colour lists are completed from DEFAULT_PALETTE. Running it again
 * on its own output changes nothing, so it may be applied at every load.
 */
#include "config/normalize.hpp"

#include <array>
#include <cmath>
#include <string>
#include <string_view>

namespace config {
namespace {

// Each width is about 1.3 times the one before. Ascending order matters here and in the scales
// below, because a tie goes to the earlier entry.
constexpr std::array<std::uint32_t, 9> kLineWidthRungs = {115, 149, 193, 251, 325,
                                                          422, 547, 709, 920};
constexpr std::array<std::uint32_t, 4> kCursorScales = {100, 125, 150, 200};

bool is_unicode_space(char32_t c) {
    switch (c) {
        case 0x09:
        case 0x0A:
        case 0x0B:
        case 0x0C:
        case 0x0D:
        case 0x20:
        case 0x85:
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

// Decodes one UTF-8 code point at `pos`; malformed bytes count as one non-space unit.
char32_t decode_at(std::string_view text, std::size_t pos, std::size_t& length) {
    auto byte = static_cast<unsigned char>(text[pos]);
    length = 1;
    if (byte < 0x80) return byte;
    // The lead byte tells the length, and shifting 0x7F by it leaves the payload bits. For E3 80
    // 80, need is 3 and the mask 0x0F, which gives 3, then 0xC0, then 0x3000, a space.
    std::size_t need = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 0;
    // A stray continuation byte or a sequence cut off by the end gives 0xFFFD with length still 1,
    // so callers always move forward and never read past the text.
    if (need == 0 || pos + need > text.size()) return 0xFFFD;
    char32_t value = byte & (0x7F >> need);
    for (std::size_t i = 1; i < need; ++i) {
        auto next = static_cast<unsigned char>(text[pos + i]);
        if ((next & 0xC0) != 0x80) return 0xFFFD;
        value = (value << 6) | (next & 0x3F);
    }
    length = need;
    return value;
}

std::string_view trim_unicode(std::string_view text) {
    // Leading.
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t length = 0;
        if (!is_unicode_space(decode_at(text, start, length))) break;
        start += length;
    }
    text.remove_prefix(start);
    // Trailing: walk code points forward and remember where the last non-space ended.
    std::size_t end = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t length = 0;
        char32_t c = decode_at(text, pos, length);
        pos += length;
        if (!is_unicode_space(c)) end = pos;
    }
    return text.substr(0, end);
}

std::uint32_t nearest_cursor_scale(std::uint32_t value) {
    double v = static_cast<double>(value);
    std::uint32_t best = kCursorScales[0];
    double best_distance = std::fabs(v - best);
    for (std::uint32_t candidate : kCursorScales) {
        double distance = std::fabs(v - candidate);
        // Strictly less keeps the lower scale on a tie: 175 is 25 away from both 150 and 200 and
        // becomes 150.
        if (distance < best_distance) {
            best = candidate;
            best_distance = distance;
        }
    }
    return best;
}

void normalize_color_order(std::vector<std::string>& order) {
    std::vector<std::string> taken = std::move(order);
    // A moved-from vector has unspecified content, so it is cleared explicitly. It then stays
    // empty unless a custom order is stored at the end.
    order.clear();
    std::vector<std::string> result;
    for (const std::string& entry : taken) {
        std::string upper(trim_unicode(entry));
        for (char& c : upper) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
        bool in_palette = false;
        for (std::string_view colour : DEFAULT_PALETTE) in_palette |= colour == upper;
        // Unknown colours are dropped, while " #ff3b30 " has become "#FF3B30" by now and is kept.
        if (!in_palette) continue;
        bool seen = false;
        for (const std::string& kept : result) seen |= kept == upper;
        if (!seen) result.push_back(std::move(upper));
    }
    if (result.empty()) return;
    // Completes a partial list: "#007aff" alone becomes #007AFF followed by the other seven in
    // palette order. Without duplicates or strangers the result has exactly the palette's size,
    // which the indexing below relies on.
    for (std::string_view colour : DEFAULT_PALETTE) {
        bool seen = false;
        for (const std::string& kept : result) seen |= kept == colour;
        if (!seen) result.emplace_back(colour);
    }
    bool is_default = true;
    for (std::size_t i = 0; i < DEFAULT_PALETTE.size(); ++i) {
        is_default &= result[i] == DEFAULT_PALETTE[i];
    }
    if (!is_default) order = std::move(result);
}

}  // namespace

std::uint32_t snap_line_width(std::uint32_t width) {
    // Small numbers are taken as whole units and scaled: 3 becomes 300 and snaps to 325, 8 becomes
    // 800 and snaps to 709. 0 and 9 to 99 fit neither scale and give 325.
    if (width >= 1 && width <= 8) {
        width *= 100;
    } else if (width < 100) {
        return 325;
    }
    auto distance = [width](std::uint32_t rung) {
        // Subtracts the smaller from the larger, as an unsigned difference below zero would wrap
        // to a huge distance.
        return width > rung ? width - rung : rung - width;
    };
    std::uint32_t best = kLineWidthRungs[0];
    for (std::uint32_t rung : kLineWidthRungs) {
        // On a tie the lower width stays: 171 is 22 away from both 149 and 193 and gives 149.
        // Anything above 920 gives 920.
        if (distance(rung) < distance(best)) best = rung;
    }
    return best;
}

void normalize_general_config(GeneralConfig& general) {
    double step = general.angle_snap_step;
    // NaN fails both range comparisons and would slip through without the isfinite test.
    if (!std::isfinite(step) || step < 1.0 || step > 90.0) general.angle_snap_step = 15.0;

    // A mode that is already set wins, and the older flags are then ignored.
    if (!general.drag_mode) {
        if (general.drag_requires_modifier) {
            general.drag_mode = DragMode::Modifier;
        } else if (general.enable_dragging) {
            general.drag_mode = DragMode::Hover;
        } else {
            general.drag_mode = DragMode::Off;
        }
    }
    // Cleared even when they weren't used, so drag_mode alone carries the choice from here on.
    general.enable_dragging = false;
    general.drag_requires_modifier = false;

    general.cursor_scale = nearest_cursor_scale(general.cursor_scale);

    LineWidthsConfig& widths = general.line_widths;
    widths.stroke = snap_line_width(widths.stroke);
    widths.highlighter = snap_line_width(widths.highlighter);
    widths.eraser = snap_line_width(widths.eraser);
    widths.text = snap_line_width(widths.text);

    normalize_color_order(general.color_order);
}

ToolbarPositionConfig normalize_toolbar_position(const ToolbarPositionConfig& position) {
    // One unusable coordinate discards the whole position, giving 0, 0 without a coordinate space,
    // since the other half means little alone.
    if (!std::isfinite(position.left) || !std::isfinite(position.top)) {
        return ToolbarPositionConfig{};
    }
    ToolbarPositionConfig result = position;
    if (result.coord_space && *result.coord_space != "logical" &&
        *result.coord_space != "physical") {
        // An unknown word is dropped but the coordinates are kept.
        result.coord_space.reset();
    }
    return result;
}

}  // namespace config
