#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Modifier bits of an accelerator; Super is the logo key (Mod4 on X11).
enum Modifier : std::uint8_t { kCtrl = 1, kAlt = 2, kShift = 4, kSuper = 8 };

// A parsed shortcut: modifiers and one key under its canonical name ("S", "7",
// "F9", "Escape", "Space", "Minus", ...). Two texts are the same binding exactly
// when their accelerators are equal, whatever their spelling.
struct Accelerator {
    std::uint8_t modifiers = 0;
    std::string key;

    bool operator==(const Accelerator&) const = default;
};

// "Ctrl+Shift+D", "alt + s", "Super+F9", "Esc": tokens joined by "+", any number of
// modifiers in any order and case, then exactly one key. Nothing for the empty
// text, an empty token, a second key, no key, or a key name we do not know.
std::optional<Accelerator> parse_accelerator(std::string_view text);

// "Ctrl+Alt+Shift+Super+K": the canonical text of an accelerator.
std::string to_string(const Accelerator& accelerator);

}  // namespace platform
