/*
 * Checks screen reads made while the overlay is up, and copying the screen or a whiteboard image
 * to the clipboard. ReadDesk arranges fake windows in drawing mode, and reads go through the app
 * to a fake grabber that records what was asked for. Windows that would spoil the picture must
 * leave it before the grab, so tests look at recorded calls as well as the final state. A
 * successful read is a raw frame: width, height, then four bytes a pixel. The busy flag is shared
 * by the whole process, so a test that sets it must clear it.
 */
#include <gtest/gtest.h>

#include <glib.h>

#include <cmath>
#include <limits>
#include <string>

#include "capture/bitmap.hpp"
#include "capture/clipboard_writer.hpp"
#include "capture/copy_screen.hpp"
#include "capture/png.hpp"
#include "capture/screen_read.hpp"
#include "capture/zoom.hpp"
#include "capture_fixture.hpp"

using capture::SampleRegion;
using capture::ScreenReadKind;
using capture_test::CaptureDesk;
using config::OverlayMode;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Reads four bytes, lowest first, as the raw frame's header stores them. The top byte is widened
// to unsigned before its shift, because a value of 128 or more shifted by 24 as an int would reach
// the sign bit. The caller must know that at + 3 is inside the buffer.
std::uint32_t u32_at(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
           std::uint32_t(bytes[at + 3]) << 24;
}

// Starts in the state a read needs, drawing mode with a visible overlay. Refusal tests begin here
// and spoil a condition.
struct ReadDesk : CaptureDesk {
    // Null until add_toolbar() has run, so only tests that call it may use this pointer.
    shell::fake::FakeWindow* toolbar = nullptr;
    ReadDesk() {
        set_mode(OverlayMode::Drawing);
        overlay->visible = true;
    }
    // The shown value goes both to add_window() and to the window's own flag, so that the two
    // agree. The overlap test depends on the fixed size.
    void add_toolbar(bool shown, shell::Position at = {100, 100}) {
        toolbar = add_window("toolbar", 0x200, shown);
        toolbar->visible = shown;
        toolbar->position = at;
        toolbar->size = {320, 234};
    }
    tl::expected<capture::RawFrame, std::string> read(ScreenReadKind kind, bool allow_hide,
                                                      std::optional<SampleRegion> region) {
        return capture::read_screen_region(app, kind, allow_hide, region);
    }
};

// Edges are scaled, then rounded outwards. At scale 2, x 10.2 becomes 20.4 and the right edge
// 30.4, so the span is 20 to 31: 11 wide, starting at 1920 + 20 = 1940. In the second case x runs
// from -20 to 60 and is cut at 0, leaving 60, while y runs from 1400 to 1600 and is cut at 1440,
// leaving 40.
TEST(ViewportRect, PageRectanglesMapOntoTheMonitorAndAreClippedToIt) {
    struct Case {
        const char* name;
        SampleRegion region;
        std::optional<platform::PixelRect> expected;
    };
    // A 1280 x 720 page over a 2560 x 1440 monitor at (1920, 0).
    const Case cases[] = {
        {"partly covered pixels count", {10.2, 10.2, 5, 5, 1280, 720}, {{1940, 20, 11, 11}}},
        {"cut at the monitor's edges", {-10, 700, 40, 100, 1280, 720}, {{1920, 1400, 60, 40}}},
        {"wholly outside", {1300, 10, 5, 5, 1280, 720}, std::nullopt},
        {"negative width", {10, 10, -5, 5, 1280, 720}, std::nullopt},
        {"empty viewport", {10, 10, 5, 5, 0, 720}, std::nullopt},
        {"not a number", {kNaN, 10, 5, 5, 1280, 720}, std::nullopt},
    };
    for (const auto& c : cases) {
        auto mapped = capture::viewport_rect_to_screen(1920, 0, 2560, 1440, c.region);
        ASSERT_EQ(mapped.has_value(), c.expected.has_value()) << c.name;
        // Presence was compared just above, so an empty result here is the expected one and has no
        // fields to check.
        if (!mapped) continue;
        EXPECT_EQ(mapped->x, c.expected->x) << c.name;
        EXPECT_EQ(mapped->y, c.expected->y) << c.name;
        EXPECT_EQ(mapped->width, c.expected->width) << c.name;
        EXPECT_EQ(mapped->height, c.expected->height) << c.name;
    }
}

TEST(ScreenRead, AZoomReadIsTheOverlaysMonitorAsARawFrameWithoutOurWindowsInIt) {
    ReadDesk d;
    d.add_toolbar(true);
    // The overlay's position picks the monitor, so the recorded grab has to start at x 1920 as
    // well.
    d.overlay->position = {1920, 0};
    auto frame = d.read(ScreenReadKind::Zoom, true, std::nullopt);
    ASSERT_TRUE(frame) << frame.error();
    // Two four-byte sizes come first, so the first pixel occupies bytes 8 to 11, with its alpha at
    // 11.
    ASSERT_EQ(frame->size(), 8u + 1920u * 1080u * 4u);
    EXPECT_EQ(u32_at(*frame, 0), 1920u);
    EXPECT_EQ(u32_at(*frame, 4), 1080u);
    EXPECT_EQ((*frame)[8], 40);
    EXPECT_EQ((*frame)[11], 255);
    auto& grab = static_cast<platform::fake::FakeScreenGrab&>(*d.desktop.screen_grab);
    ASSERT_EQ(grab.grabs.size(), 1u);
    EXPECT_EQ(grab.grabs[0].x, 1920);
    // The overlay was hidden for the read and is back; the toolbar waits for the zoom's end.
    EXPECT_NE(std::find(d.overlay->calls.begin(), d.overlay->calls.end(), "hide"),
              d.overlay->calls.end());
    EXPECT_TRUE(d.overlay->visible);
    EXPECT_FALSE(d.toolbar->visible);
    EXPECT_FALSE(capture::screen_read_busy().busy.load());
}

TEST(ScreenRead, UnderACompositorTheOverlayStaysMappedAndOnlyTurnsSeeThroughForTheRead) {
    ReadDesk d;
    d.overlay->composited = true;
    // -1 is no real opacity, so the check after the read also fails if the grab never ran.
    double opacity_at_read = -1;
    auto& grab = static_cast<platform::fake::FakeScreenGrab&>(*d.desktop.screen_grab);
    // The callback runs during the grab, the one moment when the temporary opacity can be seen.
    grab.on_grab = [&] { opacity_at_read = d.overlay->opacity; };
    ASSERT_TRUE(d.read(ScreenReadKind::Zoom, true, std::nullopt));
    EXPECT_EQ(opacity_at_read, 0.0);
    EXPECT_EQ(d.overlay->opacity, 1.0);
    EXPECT_EQ(std::find(d.overlay->calls.begin(), d.overlay->calls.end(), "hide"),
              d.overlay->calls.end());
    EXPECT_TRUE(d.overlay->visible);
}

TEST(ScreenRead, ASampleReadHidesTheToolbarOnlyWhenItLiesOverTheRegion) {
    for (bool over : {true, false}) {
        ReadDesk d;
        // The toolbar is 320 x 234. At (0, 0) it covers the sampled 50 x 20 pixels at (10, 10); at
        // (1500, 800) it is far from them. The page has the monitor's size, so the region comes
        // back unscaled.
        d.add_toolbar(true, over ? shell::Position{0, 0} : shell::Position{1500, 800});
        auto frame = d.read(ScreenReadKind::Sample, true, SampleRegion{10, 10, 50, 20, 1920, 1080});
        ASSERT_TRUE(frame) << frame.error();
        EXPECT_EQ(u32_at(*frame, 0), 50u);
        EXPECT_EQ(u32_at(*frame, 4), 20u);
        const bool hidden = std::find(d.toolbar->calls.begin(), d.toolbar->calls.end(), "hide") !=
                            d.toolbar->calls.end();
        EXPECT_EQ(hidden, over);
        // Unlike a zoom, a sample read puts the toolbar back as soon as it is done.
        EXPECT_TRUE(d.toolbar->visible);
    }
}

TEST(ScreenRead, ReadsAreRefusedWithTheirReason) {
    struct Case {
        const char* expected;
        std::function<void(ReadDesk&)> arrange;
        bool allow_hide = true;
        std::optional<SampleRegion> region = std::nullopt;
    };
    // The first four rows pass no region, yet each must still name its own reason. The fifth
    // region starts at x 5000 on a page 1920 wide. The sixth region is good, but the overlay is
    // visible and the caller does not allow hiding it.
    const Case cases[] = {
        {"A screen read is already in progress",
         [](ReadDesk&) { capture::screen_read_busy().busy = true; }},
        {"A screenshot is in progress", [](ReadDesk& d) { d.capture->active = true; }},
        {"No active drawing session", [](ReadDesk& d) { d.set_mode(OverlayMode::Penetration); }},
        {"Overlay window is missing", [](ReadDesk& d) { d.overlay->id = 0; }},
        {"The sampled region maps to no screen pixels", [](ReadDesk&) {}, true,
         SampleRegion{5000, 0, 5, 5, 1920, 1080}},
        {"The screen cannot be read without hiding the overlay", [](ReadDesk&) {}, false,
         SampleRegion{0, 0, 5, 5, 1920, 1080}},
    };
    for (const auto& c : cases) {
        ReadDesk d;
        c.arrange(d);
        // Taken after arrange, because the first case sets the flag itself and the refused read
        // has to leave it set.
        const bool was_busy = capture::screen_read_busy().busy.load();
        auto frame = d.read(ScreenReadKind::Sample, c.allow_hide, c.region);
        ASSERT_FALSE(frame) << c.expected;
        EXPECT_EQ(frame.error(), c.expected);
        // A refused read leaves every window as it was; only the holder clears the flag.
        EXPECT_TRUE(d.overlay->visible) << c.expected;
        EXPECT_EQ(capture::screen_read_busy().busy.load(), was_busy) << c.expected;
        // The flag outlives the desk, so without this reset the next case would be refused as
        // already in progress.
        capture::screen_read_busy().busy = false;
    }
}

TEST(ZoomCapture, PinsAreInTheFrameThenHiddenUntilTheZoomLetsThemGo) {
    ReadDesk d;
    platform::WindowId id = 0x300;
    for (const char* label : {"pin-1", "pin-2", "pin-warm"})
        d.add_window(label, ++id, true)->visible = true;
    // The window in the warm slot does not count as a pin on show, so the zoom neither hides it
    // nor lists it.
    ASSERT_TRUE(d.pins->fill_warm_slot("pin-warm"));
    ASSERT_TRUE(capture::zoom_capture_task(d.app));
    ASSERT_TRUE(capture::zoom_capture_task(d.app));  // a second zoom lists each pin once
    EXPECT_FALSE(d.app.window("pin-1")->visible);
    EXPECT_FALSE(d.app.window("pin-2")->visible);
    EXPECT_TRUE(d.app.window("pin-warm")->visible);
    EXPECT_TRUE(d.records->overlay_restore_blocked.load());
    EXPECT_EQ(d.capture->zoom_hidden_pins.labels, (std::vector<std::string>{"pin-1", "pin-2"}));

    // One listed pin goes away during the zoom. Revealing has to cope with a label whose window
    // has closed, and must still empty the list.
    d.app.window("pin-2")->closed = true;
    (void)d.app.window("pin-2")->destroy();
    // The desktop no longer shows the hidden ones.
    for (const char* label : {"pin-1", "pin-2"})
        d.desktop.windows->facts[d.app.window(label)->id].viewable = false;
    capture::reveal_zoom_hidden_pins(d.app);
    EXPECT_TRUE(d.app.window("pin-1")->visible);
    EXPECT_TRUE(d.capture->zoom_hidden_pins.labels.empty());
}

TEST(ZoomCapture, AFailedReadHidesNothingAndBlocksNoRestore) {
    ReadDesk d;
    // Hidden mode makes the read refuse, and the task has to pass that error on without setting
    // the restore block.
    d.set_mode(OverlayMode::Hidden);
    auto frame = capture::zoom_capture_task(d.app);
    ASSERT_FALSE(frame);
    EXPECT_EQ(frame.error(), "No active drawing session");
    EXPECT_FALSE(d.records->overlay_restore_blocked.load());
}

// The copy functions receive only the app, so the writer is handed to it before a test calls them.
struct CopyDesk : ReadDesk {
    std::shared_ptr<capture::ClipboardWriter> writer = std::make_shared<capture::ClipboardWriter>();
    CopyDesk() { app.manage(writer); }
};

TEST(CopyScreen, TheMonitorUnderThePointerGoesOnTheClipboardAsItsOwnSize) {
    CopyDesk d;
    // x 2500 lies on the monitor that begins at 1920. This test does not move the overlay there,
    // so the pointer decides which monitor is grabbed.
    d.desktop.pointer->at = {2500, 300};
    d.add_toolbar(true);
    ASSERT_TRUE(capture::copy_screen(d.app));
    auto& grab = static_cast<platform::fake::FakeScreenGrab&>(*d.desktop.screen_grab);
    ASSERT_EQ(grab.grabs.size(), 1u);
    EXPECT_EQ(grab.grabs[0].x, 1920);
    // The clipboard content is decoded as a complete BMP file, so the size check covers what
    // another program would paste and not only the grab.
    auto bmp = d.desktop.clipboard->read("image/bmp");
    ASSERT_TRUE(bmp);
    std::vector<std::uint8_t> bytes(bmp->begin(), bmp->end());
    auto bitmap = capture::bitmap_of_bmp_file(bytes);
    ASSERT_TRUE(bitmap);
    auto image = capture::bitmap_to_rgba(*bitmap);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 1920u);
    EXPECT_EQ(image->height, 1080u);
    // The toolbar left the picture and came back.
    EXPECT_NE(std::find(d.toolbar->calls.begin(), d.toolbar->calls.end(), "hide"),
              d.toolbar->calls.end());
    EXPECT_TRUE(d.toolbar->visible);
    // The read waited for the overlay to draw the page's frame without its toast and cursor.
    EXPECT_NE(std::find(d.overlay->calls.begin(), d.overlay->calls.end(), "wait_for_paint"),
              d.overlay->calls.end());
}

TEST(CopyScreen, ABitmapKeepsItsPixelsThroughTheClipboardForm) {
    // The colour bytes all differ, so swapped channels or flipped rows would change the result.
    platform::RgbaImage image{2, 2, {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255}};
    auto back = capture::bitmap_to_rgba(capture::bitmap_of_rgba(image));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->rgba, image.rgba);
}

TEST(CopyWhiteboard, OnlyTheDataAfterTheFirstCommaIsRead) {
    CopyDesk d;
    std::vector<std::uint8_t> rgba(3 * 2 * 4, 200);
    auto png = *capture::encode_png(rgba, 3, 2);
    // GLib allocates this text and the caller must release it with g_free, so it is copied into a
    // std::string first.
    gchar* encoded = g_base64_encode(png.data(), png.size());
    const std::string data = encoded;
    g_free(encoded);
    // What stands before the comma is ignored, even when it is no data URL. The clipboard then
    // holds the PNG byte for byte.
    ASSERT_TRUE(capture::copy_whiteboard(d.app, "anything at all," + data));
    EXPECT_EQ(d.desktop.clipboard->read("image/png"), std::string(png.begin(), png.end()));

    struct Case {
        const char* url;
        const char* starts;
    };
    // A missing comma, an empty payload and characters outside the base64 alphabet each give their
    // own message, so the error shows which kind of bad input it was.
    const Case failures[] = {
        {"no comma here", "Invalid data URL"},
        {"data:image/png;base64,", "Failed to decode image for clipboard"},
        {"data:image/png;base64,@@@", "Failed to decode whiteboard image: "},
    };
    for (const auto& c : failures) {
        auto copied = capture::copy_whiteboard(d.app, c.url);
        ASSERT_FALSE(copied) << c.url;
        EXPECT_TRUE(copied.error().display().starts_with(c.starts)) << copied.error().display();
    }
}

}  // namespace
