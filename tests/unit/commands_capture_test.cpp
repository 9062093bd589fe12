/*
 * Drives the capture commands by name through CommandHarness, from JSON arguments to JSON answers.
 * The tests move from no capture at all, through one with just its flag and generation set, to one
 * with a full session. State is written straight into harness.capture, so no capture has to be
 * started and each number in the answers can be traced to the test.
 */
#include <gtest/gtest.h>

#include "capture/services.hpp"
#include "command_harness.hpp"
#include "platform/fake/desktop.hpp"

// The capture commands reach the capture through the table, with the table's argument texts.
TEST(CaptureCommands, ArgumentsAreDecodedBeforeTheCaptureSeesThem) {
    CommandHarness harness;
    struct Case {
        const char* command;
        const char* body;
        // The expected refusal, or an empty optional when the call has to go through.
        std::optional<std::string> rejection;
    };
    // Outside a capture submit_capture_ink accepts a layer without looking into it, so the refusal
    // of width 1.5 can only come from decoding the arguments. A null pngBase64 decodes as not
    // given and passes.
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
    // Only the generation and the flag are set. Without a stored session the ink layer below is
    // still checked and filed.
    harness.capture->generation = 2;
    harness.capture->active = true;
    auto refused =
        harness.call("submit_capture_ink", R"({"rgbaBase64":"@@@@","width":1,"height":1})");
    EXPECT_EQ(refused.rejection, "Invalid ink RGBA: Invalid symbol 64, offset 0.");
    // AQIDBA== decodes to the bytes 1, 2, 3, 4, which is one RGBA pixel and so matches 1 x 1. The
    // refusal just before does not stop this second attempt.
    auto filed = harness.call("submit_capture_ink",
                              R"({"rgbaBase64":"AQIDBA==","width":1,"height":1,"offsetX":4})");
    EXPECT_EQ(filed.rejection, std::nullopt);
    auto entry = *harness.capture->submission.lock();
    ASSERT_TRUE(entry && entry->content);
    EXPECT_EQ(entry->generation, 2u);
    EXPECT_EQ(entry->content->rgba, (std::vector<std::uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(entry->content->offset_x, 4u);

    // call_bytes sends no headers, so the frame has no stated width or height and is malformed
    // whatever its length.
    EXPECT_EQ(harness.call_bytes("submit_capture_frame", {1, 2, 3, 4}).rejection,
              "Malformed capture frame");
}

TEST(CaptureCommands, TheSelectionUiReadsTheSessionAsTheCoreHoldsIt) {
    CommandHarness harness;
    // The pointer is moved on this desktop further down, so its services have to be the ones the
    // app hands out.
    platform::fake::FakeDesktop desktop;
    harness.app.manage(desktop.services());
    auto services = std::make_shared<capture::CaptureServices>();
    services->image_folder = [&harness] {
        return base::Result<std::filesystem::path>(harness.home);
    };
    harness.app.manage(services);
    const char* reads[] = {"get_capture_default_rect", "get_capture_window_rects",
                           "get_capture_preview", "capture_hover_rect_at_cursor"};
    // Without a capture the reads answer null instead of refusing, so the page can ask at any
    // time.
    for (const char* command : reads) {
        EXPECT_EQ(harness.call(command).value, Answer(nullptr)) << command;
    }
    EXPECT_EQ(harness.call("capture_hover_rect", R"({"x":15,"y":25})").value, Answer(nullptr));
    // The arguments are complete and well-formed, which leaves the absence of a capture as the
    // only reason to refuse.
    const char* finish =
        R"({"generation":0,"selection":[0,0,5,5],"viewportWidth":9,"viewportHeight":9})";
    EXPECT_EQ(harness.call("capture_copy", finish).rejection, "No active capture");
    EXPECT_EQ(harness.call("capture_pin", finish).rejection, "No active capture");

    harness.capture->generation = 4;
    harness.capture->active = true;
    capture::CaptureSession session;
    session.generation = 4;
    session.frame_slot = std::make_shared<capture::CaptureFrameSlot>();
    // The pointer is set to 115, 25 on the desktop, and taking off this origin gives 15, 25 on the
    // monitor. That lies in the window rectangle, which spans 10 to 40.5 across and 20 to 60 down.
    // Without the subtraction 115 would miss it.
    session.monitor_origin_x = 100;
    session.default_rect = {0, 0, 1920, 1040};
    session.window_rects = {{10, 20, 30.5, 40}};
    *harness.capture->session.lock() = std::move(session);
    desktop.pointer->at = {115, 25};
    // Compared as text, so the order of the keys and the .0 on whole numbers count as well.
    const std::string rect = R"({"x":10.0,"y":20.0,"width":30.5,"height":40.0})";
    EXPECT_EQ(harness.call("get_capture_window_rects").value->dump(), "[" + rect + "]");
    EXPECT_EQ(harness.call("capture_hover_rect", R"({"x":15,"y":25})").value->dump(), rect);
    EXPECT_EQ(harness.call("capture_hover_rect_at_cursor").value->dump(), rect);
    // The default rectangle comes back as stored, starting at 0 although the monitor's origin is
    // at 100.
    EXPECT_EQ(harness.call("get_capture_default_rect").value->dump(),
              R"({"x":0.0,"y":0.0,"width":1920.0,"height":1040.0})");
    EXPECT_EQ(harness.call("capture_preview_data_url", R"({"path":"/etc/passwd"})").rejection,
              "Invalid capture preview path");
}
