/*
 * Checks the way from a selection drawn on the page to a clipboard image or a pinned window. The
 * selection is in page units, and the ratio of frame size to viewport turns it into a box of frame
 * pixels, which is then cut out. Both copy and pin need a request whose generation matches the
 * open capture, and wait for the frame in a slot that the grab fills. A copy that succeeds ends
 * the capture, while a failed one leaves it open for another try. The clock is simulated, so the
 * waiting tests can demand exact times.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "capture/clipboard_writer.hpp"
#include "capture/copy.hpp"
#include "capture/png.hpp"
#include "capture/session.hpp"
#include "capture_fixture.hpp"

using namespace std::chrono_literals;
using capture::CropBox;
using capture::SelectionRect;
using capture_test::CaptureDesk;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A frame whose every pixel tells where it is: R = x, G = y.
std::shared_ptr<capture::CaptureFrame> frame_of(std::uint32_t w, std::uint32_t h) {
    auto frame = std::make_shared<capture::CaptureFrame>();
    frame->width = w;
    frame->height = h;
    frame->rgba.resize(std::size_t(w) * h * 4);
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            auto* p = &frame->rgba[(std::size_t(y) * w + x) * 4];
            // The casts wrap at 256, so a position is unambiguous only in frames up to 256 pixels
            // a side; the tests use 64 x 40.
            p[0] = std::uint8_t(x);
            p[1] = std::uint8_t(y);
            p[3] = 255;
        }
    }
    return frame;
}

// A capture of generation 1 over a 64 x 40 frame at 2x, as the start leaves it.
struct CopyDesk : CaptureDesk {
    std::shared_ptr<capture::ClipboardWriter> writer = std::make_shared<capture::ClipboardWriter>();
    std::shared_ptr<capture::CaptureFrameSlot> slot = std::make_shared<capture::CaptureFrameSlot>();

    CopyDesk() {
        app.manage(writer);
        // The capture state and the session must carry the same generation as the request, or the
        // request is taken for one of an older capture.
        capture->generation = 1;
        capture->active = true;
        capture::CaptureSession session;
        session.generation = 1;
        // The session and the desk share one slot, so a frame published by a test reaches the code
        // that waits on the session's slot.
        session.frame_slot = slot;
        session.monitor_origin_x = 1920;
        session.monitor_origin_y = 0;
        session.scale_factor = 2.0;
        *capture->session.lock() = std::move(session);
    }
    void publish(std::shared_ptr<capture::CaptureFrame> frame) {
        capture::store_capture_frame(*slot, capture::FrameReady{std::move(frame), std::nullopt});
    }
    capture::FinishRequest request(SelectionRect selection, std::uint64_t generation = 1) {
        // The page is 32 x 20 units, half of the 64 x 40 frame, so selection values double on
        // their way to pixels.
        return {generation, selection, 32, 20};
    }
};

}  // namespace

// Near edges round down and far edges round up, so no touched pixel is lost. At scale 1.5 a
// selection from 1 to 3 covers 1.5 to 4.5 and becomes 1 to 5. The width of the result thus depends
// on position: 1.5 units from 0.5 end at 2 and take two pixels, but from 0.75 they end at 2.25 and
// take three.
TEST(CaptureCrop, TheCropCoversEveryFramePixelTheSelectionTouches) {
    const struct {
        const char* name;
        std::uint32_t frame_w, frame_h;
        SelectionRect selection;
        double vw, vh;
        // The right and bottom edges are exclusive: x 10 with width 20 gives 10 to 30. Negative
        // sides are turned round first, so 10 with -5 gives 5 to 10.
        CropBox box;
    } cases[] = {
        {"same size", 100, 50, {10, 5, 20, 10}, 100, 50, {10, 5, 30, 15}},
        {"scale 2", 2560, 1440, {0.4, 0.4, 1.2, 1.2}, 1280, 720, {0, 0, 4, 4}},
        {"scale 2, whole pixels",
         3840,
         2160,
         {100, 50, 300, 200},
         1920,
         1080,
         {200, 100, 800, 500}},
        {"scale 1.5", 2880, 1620, {1, 1, 2, 2}, 1920, 1080, {1, 1, 5, 5}},
        {"negative sides", 100, 50, {10, 10, -5, 20}, 100, 50, {5, 10, 10, 30}},
        {"both negative", 100, 50, {30, 40, -10, -20}, 100, 50, {20, 20, 30, 40}},
        {"1.5 px may take 3", 100, 50, {0.5, 0.5, 1.5, 1.5}, 100, 50, {0, 0, 2, 2}},
        {"1.5 px may take 3", 100, 50, {0.75, 0.75, 1.5, 1.5}, 100, 50, {0, 0, 3, 3}},
        {"clamped to the frame", 100, 50, {-20, -10, 200, 100}, 100, 50, {0, 0, 100, 50}},
        {"over the right edge", 100, 50, {95, 0, 20, 20}, 100, 50, {95, 0, 100, 20}},
        {"infinite side", 100, 50, {10, 10, kInf, 5}, 100, 50, {10, 10, 100, 15}},
    };
    for (const auto& c : cases) {
        auto box = capture::crop_box(c.frame_w, c.frame_h, c.selection, c.vw, c.vh);
        ASSERT_TRUE(box) << c.name << ": " << box.error();
        EXPECT_EQ(*box, c.box) << c.name;
    }
}

// Two limits apply in turn. A side shorter than 1, or one that is not a number, is empty whatever
// its position. After clamping, a box only one pixel wide is still too small: 99.5 to 100.5 leaves
// just column 99. A selection wholly outside the frame ends in the same error.
TEST(CaptureCrop, SelectionsThatCannotBeCroppedSayWhy) {
    const struct {
        SelectionRect selection;
        double vw, vh;
        const char* error;
    } cases[] = {
        {{0, 0, 10, 10}, 0, 50, "Invalid capture viewport"},
        {{0, 0, 10, 10}, 100, -1, "Invalid capture viewport"},
        {{0, 0, 10, 10}, kNaN, 50, "Invalid capture viewport"},
        {{10, 10, 0.9, 20}, 100, 50, "Selection is empty"},
        {{10, 10, 20, -0.5}, 100, 50, "Selection is empty"},
        {{10, 10, kNaN, 20}, 100, 50, "Selection is empty"},
        {{200, 10, 20, 20}, 100, 50, "Selection is too small"},
        {{-40, -40, 20, 20}, 100, 50, "Selection is too small"},
        {{99.5, 10, 1, 10}, 100, 50, "Selection is too small"},
        {{10, 10, 1, 10}, 100, 50, "Selection is too small"},
    };
    for (const auto& c : cases) {
        auto box = capture::crop_box(100, 50, c.selection, c.vw, c.vh);
        ASSERT_FALSE(box) << c.error;
        EXPECT_EQ(box.error(), c.error);
    }
}

TEST(CaptureCrop, OnlyTheSelectedPixelsAreCopied) {
    auto frame = frame_of(64, 40);
    auto image = capture::crop_selection(*frame, {5, 3, 4, 2}, 32, 20);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->width, 8u);
    ASSERT_EQ(image->height, 4u);
    ASSERT_EQ(image->rgba.size(), 8u * 4 * 4);
    for (std::uint32_t y = 0; y < 4; ++y) {
        for (std::uint32_t x = 0; x < 8; ++x) {
            const auto* p = &image->rgba[(y * 8 + x) * 4];
            // The colours name the source pixel: the crop starts at 5 * 2 = 10 and 3 * 2 = 6, so a
            // shifted crop or a wrong row length shows up at once.
            EXPECT_EQ(p[0], 10 + x);
            EXPECT_EQ(p[1], 6 + y);
        }
    }
}

TEST(CaptureCopy, TheSelectedRegionReachesTheClipboardAndTheCaptureEnds) {
    CopyDesk d;
    d.publish(frame_of(64, 40));
    ASSERT_TRUE(capture::capture_copy(d.app, d.request({5, 3, 4, 2})));
    auto served = d.desktop.clipboard->read("image/png");
    ASSERT_TRUE(served);
    auto png = capture::decode_png(std::vector<std::uint8_t>(served->begin(), served->end()), 1000);
    ASSERT_TRUE(png);
    EXPECT_EQ(png->width, 8u);
    EXPECT_EQ(png->height, 4u);
    EXPECT_EQ(png->rgba[0], 10);
    EXPECT_EQ(png->rgba[1], 6);
    EXPECT_FALSE(d.capture->active.load());
    // A finished copy drops the session as well as the active flag, so a later request finds no
    // capture to act on.
    EXPECT_FALSE(d.capture->session.lock()->has_value());
    EXPECT_EQ(d.count("capture-ended"), 1u);
    // The file copy is still queued here: the capture ends without waiting for it.
    EXPECT_EQ(d.waiting("quillora-clipboard-file"), 1u);
}

TEST(CaptureCopy, ACopyOfAnOlderGenerationTouchesNothing) {
    CopyDesk d;
    d.publish(frame_of(64, 40));
    // Generation 0 is behind the capture's 1. A frame is ready and the selection is valid, so only
    // the number can be the reason for the refusal.
    auto stale = capture::capture_copy(d.app, d.request({0, 0, 10, 10}, 0));
    ASSERT_FALSE(stale);
    EXPECT_EQ(stale.error().display(), "Capture was cancelled");
    EXPECT_TRUE(d.desktop.clipboard->offered.empty());
    EXPECT_TRUE(d.capture->active.load());
}

TEST(CaptureCopy, FailuresLeaveTheCaptureOpen) {
    struct Case {
        const char* name;
        // Puts a fresh desk into the failing state before the copy, so that no case inherits the
        // effects of another.
        std::function<void(CopyDesk&)> arrange;
        SelectionRect selection;
        const char* error;
    };
    const Case cases[] = {
        {"no session",
         [](CopyDesk& d) { d.capture->session.lock()->reset(); },
         {0, 0, 10, 10},
         "No active capture"},
        {"grab failed",
         [](CopyDesk& d) {
             capture::store_capture_frame(*d.slot, capture::FrameFailed{"Screen capture failed"});
         },
         {0, 0, 10, 10},
         "Screen capture failed"},
        {"frame never comes", [](CopyDesk&) {}, {0, 0, 10, 10}, "Screen capture timed out"},
        {"too small",
         [](CopyDesk& d) { d.publish(frame_of(64, 40)); },
         {40, 0, 10, 10},
         "Selection is too small"},
        {"clipboard refused",
         [](CopyDesk& d) {
             d.publish(frame_of(64, 40));
             d.desktop.clipboard->refuse_offer = true;
         },
         {0, 0, 10, 10},
         "OpenClipboard failed"},
    };
    for (const auto& c : cases) {
        CopyDesk d;
        c.arrange(d);
        auto failed = capture::capture_copy(d.app, d.request(c.selection));
        ASSERT_FALSE(failed) << c.name;
        EXPECT_EQ(failed.error().display(), c.error) << c.name;
        // The flag and the missing event together show that the user can still change the
        // selection and try again.
        EXPECT_TRUE(d.capture->active.load()) << c.name;
        EXPECT_EQ(d.count("capture-ended"), 0u) << c.name;
    }
}

TEST(CaptureCopy, TheWaitEndsWhenTheFrameArrivesAndTimesOutAfterTenSeconds) {
    CopyDesk d;
    // The frame is published while the wait is running. An elapsed time of exactly 2500 shows that
    // the wait returns on arrival and does not sleep on.
    d.clock->at(2500ms, [&d] { d.publish(frame_of(64, 40)); });
    auto frame = capture::wait_capture_frame(*d.slot, *d.clock);
    ASSERT_TRUE(frame);
    EXPECT_EQ((*frame)->width, 64u);
    EXPECT_EQ(d.clock->elapsed(), 2500);

    CopyDesk late;
    // One millisecond past the limit, so the wait has to give up first, at exactly 10000. A second
    // desk is needed because the first already has a frame and a moved clock.
    late.clock->at(10001ms, [&late] { late.publish(frame_of(64, 40)); });
    auto timed_out = capture::wait_capture_frame(*late.slot, *late.clock);
    ASSERT_FALSE(timed_out);
    EXPECT_EQ(timed_out.error(), "Screen capture timed out");
    EXPECT_EQ(late.clock->elapsed(), 10000);
}

// The near corner is scaled, rounded and then added to the monitor's origin: 1920 + 10 * 2 = 1940.
// A flipped selection uses its smaller edge: 10 - 4.5 = 5.5 rounds to 6 and gives 1926. Values
// beyond 32 bits stop at the limits of the type.
TEST(CapturePin, PlacementScalesTheSelectionsCornerFromTheMonitorsOrigin) {
    const struct {
        double scale;
        SelectionRect selection;
        std::int32_t x, y;
    } cases[] = {
        {2.0, {10, 20, 30, 40}, 1940, 40},
        {1.5, {0.5, 1.5, 10, 10}, 1921, 2},    // 0.75 and 2.25 round to 1 and 2
        {1.0, {10.5, 2.5, 5, 5}, 1931, 3},     // halves away from zero
        {1.0, {10, 10, -4.5, -2.5}, 1926, 8},  // the near corner of a flipped selection
        {1.0, {-0.5, 0, 5, 5}, 1919, 0},
        {1.0, {kNaN, 3, 5, 5}, 1920, 3},  // not a number counts as 0
        {1e12, {1e12, -1e12, 5, 5}, 2147483647, -2147483647 - 1},
    };
    for (const auto& c : cases) {
        // The first field is null, so the placement must come from the origin and the scale alone.
        capture::CaptureSnapshot snapshot{nullptr, 1920, 0, c.scale};
        EXPECT_EQ(capture::pin_placement(snapshot, c.selection),
                  (capture::PinPlacement{c.scale, c.x, c.y}))
            << c.selection.x << "," << c.selection.y;
    }
}

TEST(CapturePin, OneRequestAtATimeAndEveryFailureLetsTheUserRetry) {
    CopyDesk d;
    d.slot->pin_in_flight = true;
    // This returns success although no frame was published: with the flag already set, the second
    // request does nothing and leaves the flag to the first.
    EXPECT_TRUE(capture::capture_pin(d.app, d.request({0, 0, 10, 10})));  // the running one works
    EXPECT_TRUE(d.slot->pin_in_flight.load());

    d.slot->pin_in_flight = false;
    auto stale = capture::capture_pin(d.app, d.request({0, 0, 10, 10}, 7));
    ASSERT_FALSE(stale);
    EXPECT_EQ(stale.error().display(), "Capture was cancelled");
    // A failed request must clear the flag. Left set, it would make later requests return success
    // without opening anything.
    EXPECT_FALSE(d.slot->pin_in_flight.load());

    d.publish(frame_of(64, 40));
    auto small = capture::capture_pin(d.app, d.request({0, 0, 0.5, 10}));
    ASSERT_FALSE(small);
    EXPECT_EQ(small.error().display(), "Selection is empty");
    EXPECT_FALSE(d.slot->pin_in_flight.load());
}

TEST(CapturePin, AValidRequestOpensTheCropOverTheRegionAndKeepsTheFlag) {
    CopyDesk d;
    d.publish(frame_of(64, 40));
    ASSERT_TRUE(capture::capture_pin(d.app, d.request({0, 0, 10, 10})));
    auto* window = d.app.window("pin-1");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->options.url, "index.html#pin/pin-1");
    EXPECT_FALSE(window->visible) << "hidden until its page has the image";
    // Scale 2: a 24-pixel margin around the 20 x 20 crop, whose corner is the monitor's.
    EXPECT_EQ(window->position.x, 1920 - 24);
    // The margin is not held inside the monitor: the crop's corner is at 0, so the window itself
    // starts above it.
    EXPECT_EQ(window->position.y, -24);
    // The crop of 20 plus a margin of 24 on both sides.
    EXPECT_EQ(window->size.width, 68);
    EXPECT_EQ(window->size.height, 68);
    auto record = d.pins->find_pin("pin-1");
    ASSERT_TRUE(record);
    // The record counts frame pixels, 10 * 2 = 20, whereas its pad is in page units: 12 at scale 2
    // is the 24-pixel margin.
    EXPECT_EQ(record->width, 20u);
    EXPECT_EQ(record->generation, 1u);
    EXPECT_DOUBLE_EQ(record->pad, 12.0);
    EXPECT_TRUE(std::filesystem::exists(record->path));
    EXPECT_TRUE(d.slot->pin_in_flight.load()) << "the capture ends with this pin";
    // Opening the window does not end the capture, unlike a successful copy.
    EXPECT_TRUE(d.capture->active.load());
}
