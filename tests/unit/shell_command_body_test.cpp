/*
 * Checks how a command's body is decoded from its content type and bytes. The type alone chooses
 * between JSON and raw bytes, and other types are refused with an error that names the command.
 * JSON bodies must then hold one value within the nesting limit, while raw bytes pass through as
 * they are.
 */
#include <gtest/gtest.h>

#include "shell/command_body.hpp"

namespace {

shell::Bytes bytes(std::string_view text) {
    return shell::Bytes(text.begin(), text.end());
}

// Gives arrays inside each other: depth 2 is "[[]]".
std::string nested(int depth) {
    return std::string(static_cast<std::size_t>(depth), '[') +
           std::string(static_cast<std::size_t>(depth), ']');
}

}  // namespace

TEST(CommandBody, OnlyJsonAndRawBytesAreCommands) {
    struct Case {
        const char* content_type;
        bool json;
        bool bytes;
    };
    // Letter case, outer blanks and parameters after the semicolon are ignored, but the name must
    // match as a whole, so application/jsonx is refused. Browsers let pages send the form types to
    // another origin without asking first, which is why they are not accepted.
    const Case cases[] = {
        {"application/json", true, false},
        {"application/json; charset=utf-8", true, false},
        {" Application/JSON ", true, false},
        {"application/octet-stream", false, true},
        // What an HTML form can send, and nothing at all.
        {"text/plain", false, false},
        {"text/plain;charset=UTF-8", false, false},
        {"application/x-www-form-urlencoded", false, false},
        {"multipart/form-data; boundary=x", false, false},
        {"", false, false},
        {"application/jsonx", false, false},
    };
    for (const auto& c : cases) {
        // The body is good both as JSON and as bytes, so only the type decides.
        auto decoded = shell::decode_command_body("test_echo", c.content_type, bytes("{}"));
        EXPECT_EQ(decoded.has_value(), c.json || c.bytes) << c.content_type;
        if (!decoded) {
            EXPECT_EQ(decoded.error().display(),
                      "command test_echo must be sent as application/json or "
                      "application/octet-stream");
            continue;
        }
        EXPECT_EQ(std::holds_alternative<shell::Json>(*decoded), c.json) << c.content_type;
    }
}

TEST(CommandBody, JsonIsOneValueWithinTheDepthLimit) {
    struct Case {
        std::string body;
        const char* error;  // nullptr: accepted
    };
    const std::string deep = "command c sent a payload nested deeper than 128 levels";
    const std::string invalid = "command c sent a payload that is not valid JSON";
    // Depth 128 passes and 129 fails. The 409600 open brackets are also invalid JSON, yet the
    // depth error is expected, so depth is judged before validity.
    const Case cases[] = {
        {"", nullptr},
        {R"({"a":[1,2]})", nullptr},
        {" {} \n", nullptr},
        {R"({"text":"[[[[{{{{\"]]"})", nullptr},  // brackets inside strings do not nest
        {nested(128), nullptr},
        {nested(129), deep.c_str()},
        {std::string(400 * 1024, '['), deep.c_str()},
        {R"({"a":1} x)", invalid.c_str()},
        {"{}{}", invalid.c_str()},
        {"{", invalid.c_str()},
    };
    for (const auto& c : cases) {
        auto decoded = shell::decode_command_body("c", "application/json", bytes(c.body));
        // Cut to 40 characters, as one body is 400 KiB long.
        SCOPED_TRACE(c.body.substr(0, 40));
        if (c.error == nullptr) {
            ASSERT_TRUE(decoded) << decoded.error().display();
            EXPECT_TRUE(std::holds_alternative<shell::Json>(*decoded));
        } else {
            ASSERT_FALSE(decoded);
            EXPECT_EQ(decoded.error().display(), c.error);
        }
    }
    auto empty = shell::decode_command_body("c", "application/json", {});
    ASSERT_TRUE(empty);
    // A command sent without a body gets an empty object, not null.
    EXPECT_EQ(std::get<shell::Json>(*empty), shell::Json::object());
}

TEST(CommandBody, RawBytesArriveUnchanged) {
    // As JSON these bytes would be refused, so passing shows they are not parsed.
    auto decoded = shell::decode_command_body("c", "application/octet-stream", bytes("[[[\x01"));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(std::get<shell::Bytes>(*decoded), bytes("[[[\x01"));
}
