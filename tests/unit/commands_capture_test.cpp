#include <gtest/gtest.h>

#include "command_harness.hpp"

// The capture commands reach the capture through the table, with the table's argument texts.
TEST(CaptureCommands, ArgumentsAreDecodedBeforeTheCaptureSeesThem) {
    CommandHarness harness;
    struct Case {
        const char* command;
        const char* body;
        std::optional<std::string> rejection;
    };
    const Case cases[] = {
        {"show_capture_window", R"({"generation":-1})",
         "invalid args `generation` for command `show_capture_window`: invalid value: integer "
         "`-1`, expected u64"},
        {"capture_cancel", "{}", "command capture_cancel missing required key generation"},
        {"hide_capture_window", R"({"generation":3})", std::nullopt},
        {"submit_capture_ink", R"({"width":1.5})",
         "invalid args `width` for command `submit_capture_ink`: invalid type: floating point "
         "`1.5`, expected u32"},
        {"submit_capture_ink", R"({"pngBase64":null})", std::nullopt},
    };
    for (const auto& c : cases) {
        auto outcome = harness.call(c.command, c.body);
        EXPECT_EQ(outcome.rejection, c.rejection) << c.command << " " << c.body;
    }
    EXPECT_FALSE(*harness.capture->submission.lock()) << "nothing is filed outside a capture";
}

TEST(CaptureCommands, DuringACaptureTheHandOverIsCheckedAndFiled) {
    CommandHarness harness;
    harness.capture->generation = 2;
    harness.capture->active = true;
    auto refused =
        harness.call("submit_capture_ink", R"({"rgbaBase64":"@@@@","width":1,"height":1})");
    EXPECT_EQ(refused.rejection, "Invalid ink RGBA: Invalid symbol 64, offset 0.");
    auto filed = harness.call("submit_capture_ink",
                              R"({"rgbaBase64":"AQIDBA==","width":1,"height":1,"offsetX":4})");
    EXPECT_EQ(filed.rejection, std::nullopt);
    auto entry = *harness.capture->submission.lock();
    ASSERT_TRUE(entry && entry->content);
    EXPECT_EQ(entry->generation, 2u);
    EXPECT_EQ(entry->content->rgba, (std::vector<std::uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(entry->content->offset_x, 4u);

    EXPECT_EQ(harness.call_bytes("submit_capture_frame", {1, 2, 3, 4}).rejection,
              "Malformed capture frame");
}
