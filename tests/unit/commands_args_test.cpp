/*
 * Checks how commands::Args reads one named value from a call, with the exact refusal texts, and
 * how commands::dispatch finds a command by name. The Args tests build an Invoke by hand and read
 * from it directly, without a dispatcher. The dispatch test brings a table of its own with a
 * single entry, so it does not depend on the real commands.
 */
#include <gtest/gtest.h>

#include "commands/args.hpp"
#include "commands/dispatcher.hpp"
#include "shell/fake/fake_app.hpp"

namespace {

// Sets only the name and the payload. The name matters even without a dispatcher, because the
// refusal texts quote it.
shell::Invoke call(const char* command, shell::Json payload) {
    shell::Invoke invoke;
    invoke.command = command;
    invoke.payload = std::move(payload);
    return invoke;
}

}  // namespace

TEST(CommandArgs, TextsForArgumentsThatDoNotFit) {
    using shell::Json;
    auto visible = call("set_toolbar_visible", Json{{"visible", 1}});
    EXPECT_EQ(commands::Args(visible).boolean("visible").error().display(),
              "invalid args `visible` for command `set_toolbar_visible`: invalid type: integer "
              "`1`, expected a boolean");

    auto empty = call("set_toolbar_visible", Json::object());
    EXPECT_EQ(commands::Args(empty).boolean("visible").error().display(),
              "command set_toolbar_visible missing required key visible");

    // An array has no keys, so it is reported as a missing key and not as a wrong type.
    auto not_object = call("set_toolbar_visible", Json::array());
    EXPECT_EQ(commands::Args(not_object).boolean("visible").error().display(),
              "command set_toolbar_visible missing required key visible");

    shell::Invoke bytes;
    bytes.command = "save_locale";
    bytes.payload = shell::Bytes{1, 2, 3};
    EXPECT_EQ(commands::Args(bytes).string("locale").error().display(),
              "command save_locale expected a value for key locale but the IPC call used a bytes "
              "payload");
}

TEST(CommandArgs, UnsignedAndOptionalKinds) {
    using shell::Json;
    struct Case {
        // Not a Case rule but the row's number as sent, under the key durationMs.
        Json value;
        bool ok;
    };
    // Here ok means that reading succeeded, not that a number was found: null passes because the
    // argument is optional. Fractions and digits in a string are refused, not converted.
    const Case cases[] = {{Json(5), true},    {Json(0), true},    {Json(-5), false},
                          {Json(1.5), false}, {Json("5"), false}, {Json(nullptr), true}};
    for (const auto& c : cases) {
        auto invoke = call("suppress_penetration", Json{{"durationMs", c.value}});
        auto read = commands::Args(invoke).optional_u64("durationMs");
        EXPECT_EQ(read.has_value(), c.ok) << c.value.dump();
    }
    auto missing = call("suppress_penetration", Json::object());
    auto read = commands::Args(missing).optional_u64("durationMs");
    ASSERT_TRUE(read);
    // There are two layers here. The outer result says the read went well, the inner optional that
    // no value was given.
    EXPECT_FALSE(read->has_value());

    // 4294967296 is 2^32, one more than a u32 can hold. The next case is the largest number that
    // fits.
    auto too_big = call("x", Json{{"width", 4294967296ull}});
    EXPECT_FALSE(commands::Args(too_big).u32("width"));
    auto fits = call("x", Json{{"width", 4294967295ull}});
    EXPECT_EQ(*commands::Args(fits).u32("width"), 4294967295u);
    // An integer outside the range is an invalid value, while a wrong kind, such as the number
    // given for a boolean above, is an invalid type.
    auto negative = call("x", Json{{"generation", -1}});
    EXPECT_EQ(commands::Args(negative).u64("generation").error().display(),
              "invalid args `generation` for command `x`: invalid value: integer `-1`, expected "
              "u64");
}

TEST(Dispatcher, UnknownNamesAreNotHandled) {
    // The handler replies at once, so the number of replies tells whether it ran.
    std::vector<commands::Command> table{
        {"open_url", commands::Runs::Main,
         [](shell::App&, shell::Invoke&, shell::ResponderPtr responder) {
             responder->resolve(nullptr);
         }},
    };
    struct NullResponder : shell::Responder {
        int replies = 0;
        void resolve(shell::Json) override { ++replies; }
        void resolve_bytes(shell::Bytes) override { ++replies; }
        void reject(std::string) override { ++replies; }
    };
    auto responder = std::make_shared<NullResponder>();
    shell::ResponderPtr handed = responder;
    shell::fake::FakeApp app;
    // These differ from the entry by case, by a trailing space, by being only its beginning and by
    // being empty. The name has to match as a whole.
    for (const char* name : {"Open_url", "open_url ", "open", ""}) {
        auto invoke = call(name, shell::Json::object());
        EXPECT_FALSE(commands::dispatch(table, app, invoke, handed)) << name;
    }
    // An unknown name leaves the responder untouched, so answering it remains up to the caller.
    EXPECT_EQ(responder->replies, 0);
    auto known = call("open_url", shell::Json::object());
    EXPECT_TRUE(commands::dispatch(table, app, known, handed));
    // Checked without waiting: a command marked Runs::Main has replied here by the time dispatch
    // returns.
    EXPECT_EQ(responder->replies, 1);
}
