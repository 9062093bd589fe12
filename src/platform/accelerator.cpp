/*
 * Turns a typed shortcut such as "control + shift+esc" into modifier bits and one key name, and
 * turns that back into text with fixed spelling and order, here "Ctrl+Shift+Escape". Parsing cuts
 * the text at each plus sign, trims and upper-cases the piece, and looks it up first as a modifier
 * and then as a key. An unknown or empty piece makes the whole text invalid. The tables hold
 * upper-case spellings only, as comparison is exact after that step.
 */
#include "platform/accelerator.hpp"

#include <array>
#include <cctype>
#include <utility>

namespace platform {
namespace {

std::string upper(std::string_view text) {
    std::string out(text);
    // The cast matters: toupper is undefined for negative values, which a signed char gives for
    // bytes from 0x80 up.
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Returns a view into the caller's text, so it must not outlive that text.
std::string_view trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    return text;
}

// "COMMAND" alone is the Super bit, while the combined "COMMANDORCONTROL" spellings mean Ctrl.
constexpr std::pair<std::string_view, std::uint8_t> kModifierNames[] = {
    {"CTRL", kCtrl},
    {"CONTROL", kCtrl},
    {"COMMANDORCONTROL", kCtrl},
    {"COMMANDORCTRL", kCtrl},
    {"CMDORCTRL", kCtrl},
    {"CMDORCONTROL", kCtrl},
    {"ALT", kAlt},
    {"OPTION", kAlt},
    {"SHIFT", kShift},
    {"SUPER", kSuper},
    {"META", kSuper},
    {"COMMAND", kSuper},
    {"CMD", kSuper},
};

// Upper-cased spellings of the named keys and the canonical name of each.
constexpr std::pair<std::string_view, std::string_view> kKeyNames[] = {
    {"ESC", "Escape"},
    {"ESCAPE", "Escape"},
    {"SPACE", "Space"},
    {"ENTER", "Enter"},
    {"RETURN", "Enter"},
    {"TAB", "Tab"},
    {"BACKSPACE", "Backspace"},
    {"DELETE", "Delete"},
    {"DEL", "Delete"},
    {"INSERT", "Insert"},
    {"HOME", "Home"},
    {"END", "End"},
    {"PAGEUP", "PageUp"},
    {"PAGEDOWN", "PageDown"},
    {"UP", "Up"},
    {"DOWN", "Down"},
    {"LEFT", "Left"},
    {"RIGHT", "Right"},
    {"ARROWUP", "Up"},
    {"ARROWDOWN", "Down"},
    {"ARROWLEFT", "Left"},
    {"ARROWRIGHT", "Right"},
    {"PRINTSCREEN", "PrintScreen"},
    {"PRINT", "PrintScreen"},
    {"PAUSE", "Pause"},
    {"SCROLLLOCK", "ScrollLock"},
    {"NUMLOCK", "NumLock"},
    {"CAPSLOCK", "CapsLock"},
    {"CONTEXTMENU", "ContextMenu"},
    {"VOLUMEUP", "VolumeUp"},
    {"VOLUMEDOWN", "VolumeDown"},
    {"VOLUMEMUTE", "VolumeMute"},
    {"MEDIAPLAYPAUSE", "MediaPlayPause"},
    {"MEDIASTOP", "MediaStop"},
    {"MEDIANEXTTRACK", "MediaNextTrack"},
    {"MEDIAPREVIOUSTRACK", "MediaPreviousTrack"},
    {"MINUS", "Minus"},
    {"-", "Minus"},
    {"EQUAL", "Equal"},
    {"=", "Equal"},
    {"COMMA", "Comma"},
    {",", "Comma"},
    {"PERIOD", "Period"},
    {".", "Period"},
    {"SLASH", "Slash"},
    {"/", "Slash"},
    {"BACKSLASH", "Backslash"},
    {"\\", "Backslash"},
    {"SEMICOLON", "Semicolon"},
    {";", "Semicolon"},
    {"QUOTE", "Quote"},
    {"'", "Quote"},
    {"BRACKETLEFT", "BracketLeft"},
    {"[", "BracketLeft"},
    {"BRACKETRIGHT", "BracketRight"},
    {"]", "BracketRight"},
    {"BACKQUOTE", "Backquote"},
    {"`", "Backquote"},
    {"PLUS", "Plus"},
};

std::optional<std::uint8_t> modifier_of(const std::string& token) {
    for (const auto& [name, bit] : kModifierNames) {
        if (name == token) return bit;
    }
    return std::nullopt;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_letter(char c) {
    return c >= 'A' && c <= 'Z';
}

// Expects an upper-cased token and returns the canonical name, trying letters and digits, then
// browser codes, function keys and the table. The length tests come before the indexing, so short
// tokens are not read past their end.
std::optional<std::string> key_of(const std::string& token) {
    if (token.size() == 1 && (is_letter(token[0]) || is_digit(token[0]))) return token;
    // The browser's code names: "KeyA", "Digit7".
    if (token.size() == 4 && token.starts_with("KEY") && is_letter(token[3]))
        return token.substr(3);
    // For example "DIGIT7" gives "7".
    if (token.size() == 6 && token.starts_with("DIGIT") && is_digit(token[5])) {
        return token.substr(5);
    }
    if (token.size() >= 2 && token.size() <= 3 && token[0] == 'F' && is_digit(token[1]) &&
        (token.size() == 2 || is_digit(token[2]))) {
        // At most two digits get here, so stoi can neither fail nor overflow. Going through the
        // number also drops a leading zero: "F05" becomes "F5", while "F0" and "F25" are refused.
        int number = std::stoi(token.substr(1));
        if (number >= 1 && number <= 24) return "F" + std::to_string(number);
        return std::nullopt;
    }
    for (const auto& [name, canonical] : kKeyNames) {
        if (name == token) return std::string(canonical);
    }
    return std::nullopt;
}

}  // namespace

// Needs exactly one key, with any number of modifiers before or after it: "A+Ctrl" equals
// "Ctrl+A", and "F5" alone is valid.
std::optional<Accelerator> parse_accelerator(std::string_view text) {
    Accelerator accelerator;
    bool has_key = false;
    std::size_t start = 0;
    while (true) {
        std::size_t plus = text.find('+', start);
        // In "Ctrl+A" the first plus is at 4, giving "Ctrl"; start becomes 5, no further plus is
        // found, and the rest, "A", is the last piece.
        std::string_view raw =
            text.substr(start, plus == std::string_view::npos ? text.npos : plus - start);
        std::string token = upper(trim(raw));
        // Refuses empty text, "Ctrl+" and "Ctrl++A". As the plus sign always separates, that key
        // has to be written "Plus".
        if (token.empty()) return std::nullopt;
        if (auto bit = modifier_of(token)) {
            // Setting a bit twice changes nothing, so a repeated modifier is accepted.
            accelerator.modifiers |= *bit;
        } else {
            // A second key is refused, even the same one again.
            if (has_key) return std::nullopt;
            auto key = key_of(token);
            if (!key) return std::nullopt;
            accelerator.key = std::move(*key);
            has_key = true;
        }
        if (plus == std::string_view::npos) break;
        start = plus + 1;
    }
    // Modifiers alone, such as "Ctrl+Shift", are no shortcut.
    if (!has_key) return std::nullopt;
    return accelerator;
}

// Writes modifiers in a fixed order, so "shift+ctrl+a" and "Ctrl+Shift+A" come out alike once
// parsed. The result can be parsed again because each canonical key name also stands upper-cased
// among the spellings; a new key needs that entry too.
std::string to_string(const Accelerator& accelerator) {
    constexpr std::array<std::pair<std::uint8_t, std::string_view>, 4> kOrder = {
        {{kCtrl, "Ctrl"}, {kAlt, "Alt"}, {kShift, "Shift"}, {kSuper, "Super"}}};
    std::string out;
    for (const auto& [bit, name] : kOrder) {
        if (accelerator.modifiers & bit) {
            out += name;
            out += '+';
        }
    }
    return out + accelerator.key;
}

}  // namespace platform
