/*
 * Sends bodies of the wrong shape through CommandHarness and checks both the exact refusal and
 * that nothing else happened. The large table covers booleans, strings, numbers, records, an
 * enumeration and unreadable JSON, and each row is run on a harness of its own with the
 * configuration compared before and after. Two smaller tests cover raw bytes sent where keys or
 * JSON matter, and extra keys that have to be ignored.
 */
#include <gtest/gtest.h>

#include <string>

#include "command_harness.hpp"

namespace {

// The body and the rejection are strings and not literals because some rows are put together from
// long or nested pieces.
struct BadCall {
    const char* command;
    std::string body;
    std::string rejection;
};

// Wraps a detail in the common refusal text: key url, command open_url and detail x give "invalid
// args `url` for command `open_url`: x". Rows about missing keys or unreadable JSON do not have
// this form and spell their text out.
std::string invalid(const char* key, const char* command, const std::string& detail) {
    return std::string("invalid args `") + key + "` for command `" + command + "`: " + detail;
}

// Balanced brackets, so nested(2) is [[]]. The result is well-formed at any depth, and only the
// depth can be the reason for refusing it.
std::string nested(int depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

// Long enough to show that a refusal quotes the value in full instead of shortening it.
const std::string kLong(100000, 'x');

}  // namespace

// Some rows show how far reading got. A null position is accepted, so save_toolbar_position goes
// on to miss standalone. A selection of four numbers in an array is accepted too, so capture_pin
// goes on to miss viewportWidth. A record may thus come as an array, but its length has to fit:
// sample_region wants 7 elements and gets 3.
TEST(CommandBadInput, EveryShapeAnswersItsTextAndChangesNothing) {
    // 18446744073709551616 is 2^64, one more than a u64 can hold. It is read as a floating point
    // number and so fails by type, while -5 is still an integer and fails by value. A repeated key
    // is refused, with neither copy winning, both at the top level and inside a record. Variant
    // names are case-sensitive, so Dark is unknown. In the last rows 200 nested arrays are refused
    // although open_url does not read the key deep, and 1e400 is refused because it lies beyond
    // the range of a double.
    const BadCall cases[] = {
        // bool
        {"set_toolbar_visible", R"({"visible":1})",
         invalid("visible", "set_toolbar_visible",
                 "invalid type: integer `1`, expected a boolean")},
        {"set_toolbar_visible", "{}", "command set_toolbar_visible missing required key visible"},
        {"set_toolbar_visible", "[true]",
         "command set_toolbar_visible missing required key visible"},
        {"set_whiteboard_mode", R"({"active":null})",
         invalid("active", "set_whiteboard_mode", "invalid type: null, expected a boolean")},
        {"set_whiteboard_mode", R"({"active":")" + kLong + R"("})",
         invalid("active", "set_whiteboard_mode",
                 "invalid type: string \"" + kLong + "\", expected a boolean")},
        {"set_overlay_ignore_cursor_events", R"({"ignore":"yes"})",
         invalid("ignore", "set_overlay_ignore_cursor_events",
                 "invalid type: string \"yes\", expected a boolean")},
        // string
        {"open_url", R"({"url":5})",
         invalid("url", "open_url", "invalid type: integer `5`, expected a string")},
        {"open_url", R"({"url":["https://github.com/"]})",
         invalid("url", "open_url", "invalid type: sequence, expected a string")},
        {"open_url", R"({"url":"https://github.com/","url":"https://evil.example/"})",
         invalid("url", "open_url", "duplicate field `url`")},
        {"save_locale", R"({"locale":{"zh":1}})",
         invalid("locale", "save_locale", "invalid type: map, expected a string")},
        {"zoom_finish", "{}", "command zoom_finish missing required key restoreMode"},
        {"open_github_issue_report", R"({"description":"d"})",
         "command open_github_issue_report missing required key title"},
        // u64 and optional u64
        {"suppress_penetration", R"({"durationMs":-5})",
         invalid("durationMs", "suppress_penetration",
                 "invalid value: integer `-5`, expected u64")},
        {"suppress_penetration", R"({"durationMs":1.5})",
         invalid("durationMs", "suppress_penetration",
                 "invalid type: floating point `1.5`, expected u64")},
        {"suppress_penetration", R"({"durationMs":"800"})",
         invalid("durationMs", "suppress_penetration",
                 "invalid type: string \"800\", expected u64")},
        {"suppress_penetration", R"({"durationMs":1e30})",
         invalid("durationMs", "suppress_penetration",
                 "invalid type: floating point `1e+30`, expected u64")},
        {"suppress_penetration", R"({"durationMs":18446744073709551616})",
         invalid("durationMs", "suppress_penetration",
                 "invalid type: floating point `1.8446744073709552e+19`, expected u64")},
        {"capture_cancel", R"({"generation":-1})",
         invalid("generation", "capture_cancel", "invalid value: integer `-1`, expected u64")},
        // u32 and f64
        {"submit_capture_ink", R"({"width":4294967296})",
         invalid("width", "submit_capture_ink",
                 "invalid value: integer `4294967296`, expected u32")},
        {"capture_hover_rect", R"({"x":"1","y":2})",
         invalid("x", "capture_hover_rect", "invalid type: string \"1\", expected f64")},
        {"set_toolbar_popup", R"({"visible":true,"width":true})",
         invalid("width", "set_toolbar_popup", "invalid type: boolean `true`, expected f64")},
        // records
        {"save_general", R"({"general":5})",
         invalid("general", "save_general",
                 "invalid type: integer `5`, expected struct GeneralConfig")},
        {"save_general", R"({"general":null})",
         invalid("general", "save_general", "invalid type: null, expected struct GeneralConfig")},
        {"save_general", R"({"general":{"autoStart":"yes"}})",
         invalid("general", "save_general", "invalid type: string \"yes\", expected a boolean")},
        {"save_general", R"({"general":{"inkTaper":true,"inkTaper":false}})",
         invalid("general", "save_general", "duplicate field `inkTaper`")},
        {"save_general", R"({"general":{"lineWidths":{"stroke":"2"}}})",
         invalid("general", "save_general", "invalid type: string \"2\", expected f64")},
        {"save_general", R"({"general":{"angleSnapStep":"15"}})",
         invalid("general", "save_general", "invalid type: string \"15\", expected f64")},
        {"save_line_widths", R"({"lineWidths":[1,2,3,4,5]})",
         invalid("lineWidths", "save_line_widths",
                 "invalid length 5, expected fewer elements in array")},
        {"save_line_widths", R"({"lineWidths":{"stroke":2,"stroke":3}})",
         invalid("lineWidths", "save_line_widths", "duplicate field `stroke`")},
        {"save_shortcuts", R"({"shortcuts":{"toggleDrawing":"Alt+A"}})",
         invalid("shortcuts", "save_shortcuts", "missing field `clearDrawing`")},
        {"save_shortcuts", R"({"shortcuts":{"toggleDrawing":1,"clearDrawing":"Alt+B"}})",
         invalid("shortcuts", "save_shortcuts", "invalid type: integer `1`, expected a string")},
        {"save_toolbar_position", R"({"position":{"left":"a"},"standalone":true})",
         invalid("position", "save_toolbar_position", "invalid type: string \"a\", expected f64")},
        {"save_toolbar_position", R"({"position":null})",
         "command save_toolbar_position missing required key standalone"},
        {"capture_copy", R"({"generation":1,"selection":{"x":0}})",
         invalid("selection", "capture_copy", "missing field `y`")},
        {"capture_pin", R"({"generation":1,"selection":[1,2,3,4]})",
         "command capture_pin missing required key viewportWidth"},
        {"sample_region", R"({"request":[1,2,3]})",
         invalid("request", "sample_region",
                 "invalid length 3, expected struct SampleRegionRequest with 7 elements")},
        // enumeration
        {"apply_app_theme", R"({"preference":"Dark"})",
         invalid("preference", "apply_app_theme",
                 "unknown variant `Dark`, expected one of `dark`, `light`, `system`")},
        {"apply_app_theme", R"({"preference":1})",
         invalid("preference", "apply_app_theme",
                 "invalid type: integer `1`, expected enum ThemePreference")},
        // bodies our reader refuses
        {"save_locale",
         "{\"locale\":", "command save_locale sent a payload that is not valid JSON"},
        {"open_url", R"({"url":"https://github.com/","deep":)" + nested(200) + "}",
         "command open_url sent a payload that is not valid JSON"},
        {"set_whiteboard_mode", R"({"active":1e400})",
         "command set_whiteboard_mode sent a payload that is not valid JSON"},
    };
    for (const auto& c : cases) {
        // A new harness for each row brings a new folder and new state, so a side effect is blamed
        // on the row that caused it.
        CommandHarness harness;
        // A copy taken before the call, to be compared with the live configuration afterwards.
        auto before = harness.live();
        auto outcome = harness.call(c.command, c.body);
        // The rejection is an optional, so this also fails when the command did not refuse at all.
        // The body is cut to 80 characters because some rows are many thousands long.
        EXPECT_EQ(outcome.rejection, c.rejection) << c.command << " " << c.body.substr(0, 80);
        // A refusal must not come together with a value.
        EXPECT_FALSE(outcome.value) << c.command;
        EXPECT_EQ(harness.live(), before) << c.command;
        // The configuration in memory was compared above; this checks the disk. The folder starts
        // without the file, so finding one would mean the command had saved.
        EXPECT_FALSE(std::filesystem::exists(harness.config_file())) << c.command;
        EXPECT_TRUE(harness.app.events.empty()) << c.command;
        // Matters most for the suppress_penetration rows, where a bad durationMs must not leave a
        // value behind.
        EXPECT_FALSE(*base::lock_or_recover(harness.state->penetration_grace_until)) << c.command;
        // Matters for the set_whiteboard_mode rows. The last test shows a good call turning this
        // on.
        EXPECT_FALSE(*base::lock_or_recover(harness.state->whiteboard_active)) << c.command;
        // The open_url row with a repeated key has a usable address in it, and even that one must
        // not be opened.
        EXPECT_TRUE(harness.opened.empty()) << c.command;
        EXPECT_TRUE(harness.themes.empty()) << c.command;
        EXPECT_TRUE(harness.keys->calls.empty()) << c.command;
    }
}

TEST(CommandBadInput, ARawBodyWhereKeysAreReadIsRefused) {
    CommandHarness harness;
    // Bytes have no keys to look up, so the refusal names the key the command asked for.
    EXPECT_EQ(harness.call_bytes("save_locale", {1, 2, 3}).rejection,
              "command save_locale expected a value for key locale but the IPC call used a bytes "
              "payload");
    // Outside a capture the body is ignored whatever it is; during one a JSON body is refused.
    EXPECT_EQ(harness.call("submit_capture_frame", "{}").rejection, std::nullopt);
    // The flag alone is enough to make the command look at its body; no session is stored here.
    harness.capture->active = true;
    // This text names neither a key nor a command, unlike the refusals for arguments.
    EXPECT_EQ(harness.call("submit_capture_frame", "{}").rejection,
              "Capture frame must be sent as raw bytes");
}

TEST(CommandBadInput, KeysACommandDoesNotReadAreIgnored) {
    CommandHarness harness;
    // Even one that names another window: the caller is the bridge's to say.
    auto outcome = harness.call("set_whiteboard_mode",
                                R"({"active":true,"window":"settings","active2":[1,{"x":null}]})");
    // A JSON null is the answer of a command that has nothing to return. It is not the same as an
    // empty optional, which would mean that no value arrived.
    EXPECT_EQ(outcome.value, Answer(nullptr));
    EXPECT_TRUE(*base::lock_or_recover(harness.state->whiteboard_active));
}
