/*
 * Runs accelerator texts through the parser in a table and compares each result, printed back by
 * to_string, with its canonical spelling. Texts that must be rejected carry nullopt instead. Two
 * direct comparisons of parse results then cover equality without the printed form.
 */
#include <gtest/gtest.h>

#include "platform/accelerator.hpp"

TEST(Accelerator, TextsParseToModifiersAndOneKey) {
    using platform::Accelerator;
    struct Case {
        const char* text;
        std::optional<std::string> canonical;
    };
    // Exactly one key is required: "Ctrl" has none and "Ctrl+A+B" has two, so both fail. Order is
    // free, as "D+Ctrl" prints "Ctrl+D".
    const Case cases[] = {
        {"Ctrl+Shift+D", "Ctrl+Shift+D"},
        {"shift + CONTROL + d", "Ctrl+Shift+D"},
        {"D+Ctrl", "Ctrl+D"},
        {"Alt+S", "Alt+S"},
        {"Option+s", "Alt+S"},
        {"Super+F9", "Super+F9"},
        {"Command+1", "Super+1"},
        {"CmdOrCtrl+Z", "Ctrl+Z"},
        {"F24", "F24"},
        {"Esc", "Escape"},
        {"escape", "Escape"},
        {"Ctrl+KeyA", "Ctrl+A"},
        {"Alt+Digit7", "Alt+7"},
        {"Ctrl+ArrowUp", "Ctrl+Up"},
        {"Ctrl+-", "Ctrl+Minus"},
        {"Alt+Space", "Alt+Space"},
        {"Ctrl+VolumeUp", "Ctrl+VolumeUp"},
        {"", std::nullopt},
        {"Ctrl", std::nullopt},
        {"Ctrl+", std::nullopt},
        {"Ctrl++", std::nullopt},
        {"+A", std::nullopt},
        {"Ctrl+A+B", std::nullopt},
        {"Ctrl+Nope", std::nullopt},
        {"F25", std::nullopt},
        {"F0", std::nullopt},
        {"Ctrl+ä", std::nullopt},
    };
    for (const auto& c : cases) {
        auto parsed = platform::parse_accelerator(c.text);
        EXPECT_EQ(parsed.has_value(), c.canonical.has_value()) << c.text;
        if (parsed && c.canonical) {
            EXPECT_EQ(platform::to_string(*parsed), *c.canonical) << c.text;
        }
    }
    EXPECT_EQ(platform::parse_accelerator("ctrl+shift+d"),
              platform::parse_accelerator("Shift+Ctrl+D"));
    // The operands are optionals, so two failed parses would count as equal and fail here.
    EXPECT_NE(platform::parse_accelerator("Ctrl+D"), platform::parse_accelerator("Ctrl+Shift+D"));
}
