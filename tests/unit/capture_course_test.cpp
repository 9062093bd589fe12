/*
 * Plays screen captures through on a faked desktop, from the start over the grab thread and the
 * page's acknowledgement to the end, and checks the overlay, the events and the capture state
 * along the way. A start leaves the grab thread waiting in a list, and run_thread later runs its
 * body on the test's own thread. While that body sleeps on the fake clock, the callbacks planned
 * with clock->at fire, so the page's answers must be planned before run_thread. Work posted to the
 * main loop waits for d.app.drain(). A fresh desk's first capture has generation 1, the literal
 * that the tests pass as its id.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include <glib.h>

#include "capture/end.hpp"
#include "capture/grab_thread.hpp"
#include "capture/handshake.hpp"
#include "capture/session.hpp"
#include "capture/start.hpp"
#include "capture/submit.hpp"
#include "capture_fixture.hpp"
#include "overlay/modes.hpp"

using namespace std::chrono_literals;
using capture_test::CaptureDesk;
using config::OverlayMode;

namespace {

// Stands for another program's window. It must differ from the overlay's own id, because the tests
// tell by the active id whether the keyboard went back.
constexpr platform::WindowId kForeign = 0x500;

std::string b64(const std::vector<std::uint8_t>& bytes) {
    // GLib allocates this text and the caller must release it with g_free, so it is copied into
    // the string first.
    gchar* text = g_base64_encode(bytes.data(), bytes.size());
    std::string out(text);
    g_free(text);
    return out;
}

// A 10 x 10 red square at (5, 5) of a canvas as large as the monitor.
capture::InkLayerArgs red_square() {
    // 400 bytes, all zero at first. The loop therefore sets only red and alpha of each pixel, and
    // green and blue stay 0.
    std::vector<std::uint8_t> rgba(10 * 10 * 4);
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = 255;
        rgba[i + 3] = 255;
    }
    capture::InkLayerArgs args;
    args.rgba_base64 = b64(rgba);
    args.width = 10;
    args.height = 10;
    // Offset 5 and size 10 cover pixels 5 to 14 in both directions: (14, 14) is the last red one
    // and (15, 15) the first left alone.
    args.offset_x = 5;
    args.offset_y = 5;
    // The canvas has the size of the grabbed frame, so ink lands at the same coordinates there and
    // the expected pixels need no scaling.
    args.canvas_width = 1920;
    args.canvas_height = 1080;
    return args;
}

// The overlay page as the protocol asks: its drawing at `ink_at`, and once the overlay is
// shown again (the main loop ran the deferred reveal) its acknowledgement at `ack_at`.
void page_answers(CaptureDesk& d, std::uint64_t g, std::optional<capture::InkLayerArgs> ink,
                  std::chrono::milliseconds ink_at, std::chrono::milliseconds ack_at) {
    // Without a value nothing is submitted at all. That differs from arguments that hold no image,
    // which are still submitted as an answer.
    if (ink) {
        // The ink is captured by copy because the callback runs after this function has returned.
        // The desk is captured by reference and must outlive the clock's run. A failing ASSERT
        // leaves only the callback, not the test.
        d.clock->at(ink_at,
                    [&d, ink] { ASSERT_TRUE(capture::submit_capture_ink(*d.capture, *ink)); });
    }
    // Draining first runs the posted reveal, as the main loop would before a real page could
    // answer. The generation decides whether the acknowledgement counts.
    d.clock->at(ack_at, [&d, g] {
        d.app.drain();
        ASSERT_TRUE(capture::show_capture_window(d.app, g));
    });
}

// Rows follow one another with four bytes per pixel: (5, 5) in a frame 1920 wide starts at byte (5
// * 1920 + 5) * 4 = 38420. The caller must keep x and y inside the frame.
std::array<std::uint8_t, 4> pixel(const capture::CaptureFrame& f, std::uint32_t x,
                                  std::uint32_t y) {
    const auto* p = &f.rgba[(std::size_t(y) * f.width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// Must run before start_capture, which saves this state for the end to restore. The overlay starts
// unfocused, so a later check that it has the focus can pass only if something gave it.
void drawing_overlay(CaptureDesk& d) {
    d.set_mode(OverlayMode::Drawing);
    d.overlay->visible = true;
    d.overlay->focused = false;
}

}  // namespace

// The checks before run_thread see what the start did by itself, those after it see the grab, the
// ink and the reveal. The ink at 10 ms falls into the first sleep of 48 ms, the acknowledgement at
// 60 ms comes after it.
TEST(CaptureCourse, DrawingsAreBakedIntoTheFrozenFrameAndThePreviewFollows) {
    TempDir logs;
    LogCapture log(logs.path(), *logging::Filter::parse("quillora=debug"));
    CaptureDesk d;
    drawing_overlay(d);
    ASSERT_TRUE(capture::start_capture(d.app, capture::kShortcutDelayMs));

    ASSERT_EQ(d.capture->generation.load(), 1u);
    EXPECT_TRUE(d.capture->active.load());
    EXPECT_EQ(d.count("capture-prepare"), 1u);
    EXPECT_EQ(d.scripts_with("quilloro-capture-prepare"), 1u);
    EXPECT_FALSE(d.overlay->visible) << "hidden for the grab";
    EXPECT_TRUE(d.overlay->ignore_cursor);
    {
        // The guard must be gone before run_thread, because the thread's body runs on this same
        // thread and would meet a lock the test still holds.
        auto session = d.capture->session.lock();
        ASSERT_TRUE(*session);
        EXPECT_TRUE((*session)->bake_ink);
        ASSERT_TRUE((*session)->saved_overlay_state);
        EXPECT_EQ((*session)->saved_overlay_state->mode, OverlayMode::Drawing);
    }
    ASSERT_EQ(d.waiting("quillora-capture"), 1u);

    page_answers(d, 1, red_square(), 10ms, 60ms);
    ASSERT_TRUE(d.run_thread("quillora-capture"));

    EXPECT_EQ(d.clock->sleeps.front(), 48ms) << "the shortcut's 32 ms is raised to 48";
    ASSERT_EQ(d.desktop.screen_grab->grabs.size(), 1u);
    EXPECT_EQ(d.desktop.screen_grab->grabs[0].width, 1920u);
    std::shared_ptr<capture::CaptureFrameSlot> slot;
    {
        auto session = d.capture->session.lock();
        // Copying the shared pointer keeps the slot alive by itself, so the session's guard can go
        // before the content is locked.
        slot = (*session)->frame_slot;
    }
    auto content = slot->content.lock();
    // Has to stop the test when it fails, since std::get below throws on another alternative.
    ASSERT_TRUE(std::holds_alternative<capture::FrameReady>(*content));
    const auto& ready = std::get<capture::FrameReady>(*content);
    // The two corners inside the square and the two pixels just outside it catch a drawing that is
    // shifted or one pixel too large. Grey 40 is the fixture's whole screen.
    EXPECT_EQ(pixel(*ready.frame, 5, 5), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
    EXPECT_EQ(pixel(*ready.frame, 14, 14), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
    EXPECT_EQ(pixel(*ready.frame, 15, 15), (std::array<std::uint8_t, 4>{40, 40, 40, 255}));
    EXPECT_EQ(pixel(*ready.frame, 4, 4), (std::array<std::uint8_t, 4>{40, 40, 40, 255}));

    ASSERT_TRUE(ready.preview_path);
    EXPECT_TRUE(std::filesystem::exists(*ready.preview_path));
    EXPECT_EQ(std::filesystem::path(*ready.preview_path).parent_path(), d.folder.path());
    // The events are compared in the order they were sent: the UI is told to start before the
    // frame is announced as ready.
    EXPECT_EQ(d.events({"capture-started", "capture-buffer-ready"}),
              (std::vector<std::string>{"capture-started {\"bakeInk\":true,\"generation\":1}",
                                        "capture-buffer-ready 1"}));
    EXPECT_EQ(d.scripts_with("quilloro-capture-buffer-ready"), 1u);
    ASSERT_EQ(d.count("capture-preview-ready"), 1u);
    // Reading the last event also proves that the preview comes after the other announcements.
    EXPECT_EQ(d.app.events.back().payload["path"], *ready.preview_path);
    EXPECT_EQ(d.app.events.back().payload["generation"], 1);
    EXPECT_TRUE(d.overlay->visible) << "shown again as the selection UI";
    EXPECT_TRUE(d.capture->revealed.load());
    EXPECT_FALSE(log.contains("published without drawing pixels"));
}

// Returns the bytes as they are stored, blue first, so opaque red reads {0, 0, 255, 255} here and
// {255, 0, 0, 255} in a capture frame.
std::array<std::uint8_t, 4> pixel(const shell::Backdrop& b, std::uint32_t x, std::uint32_t y) {
    const auto* p = &b.bgrx[(std::size_t(y) * b.width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

TEST(CaptureBackdrop, TheGrabIsBeneathThePageBeforeItShowsAndIsToldUntilTheEnd) {
    CaptureDesk d;
    ASSERT_TRUE(capture::start_capture(d.app, capture::kShortcutDelayMs));
    // The start has already cleared the backdrop, so an earlier capture's screen can't show
    // beneath the new one.
    EXPECT_EQ(d.overlay->backdrop, nullptr);
    page_answers(d, 1, std::nullopt, 0ms, 60ms);
    ASSERT_TRUE(d.run_thread("quillora-capture"));
    d.app.drain();
    const auto& calls = d.overlay->calls;
    const auto shown = std::find(calls.begin(), calls.end(), "show");
    // Without a "show" the count below would run over all the calls and say nothing about their
    // order.
    ASSERT_NE(shown, calls.end());
    EXPECT_EQ(std::count(calls.begin(), shown, "set_backdrop"), 2)
        << "cleared at the start, then the grab, before the reveal shows the overlay";
    ASSERT_NE(d.overlay->backdrop, nullptr);
    EXPECT_EQ(d.overlay->backdrop->width, 1920u);
    EXPECT_EQ(d.overlay->backdrop->height, 1080u);
    // Grey reads the same in both byte orders, so this proves the content but not the order. The
    // red ink of the next test proves the order.
    EXPECT_EQ(pixel(*d.overlay->backdrop, 100, 100),
              (std::array<std::uint8_t, 4>{40, 40, 40, 255}));
    // Here the frame is announced before the UI is told to start, because the grab already lies
    // beneath the page when it shows.
    EXPECT_EQ(d.events({"capture-started", "capture-frame-shown"}),
              (std::vector<std::string>{"capture-frame-shown "
                                        "{\"generation\":1,\"height\":1080,\"width\":1920}",
                                        "capture-started {\"bakeInk\":false,\"generation\":1}"}));
    EXPECT_EQ(d.count("capture-preview-ready"), 1u) << "the preview is written all the same";

    // The last argument true ends the capture as a cancel, which raises the generation by one.
    // With false it is an ordinary end and the generation stays.
    capture::finish_capture_session(d.app, 1, true);
    EXPECT_EQ(d.overlay->backdrop, nullptr) << "the frozen screen goes with the capture";
}

TEST(CaptureBackdrop, DrawingsStayOnThePageUntilTheBakedFrameTakesTheGrabsPlace) {
    CaptureDesk d;
    drawing_overlay(d);
    ASSERT_TRUE(capture::start_capture(d.app, capture::kShortcutDelayMs));
    page_answers(d, 1, red_square(), 10ms, 60ms);
    ASSERT_TRUE(d.run_thread("quillora-capture"));
    d.app.drain();
    // The whole history is checked, not just the last backdrop, since the step from the plain grab
    // to the baked frame can't be seen from the final state.
    const auto& shown = d.overlay->backdrops;
    ASSERT_EQ(shown.size(), 3u) << "none at the start, the grab, the baked frame";
    EXPECT_EQ(shown[0], nullptr);
    ASSERT_NE(shown[1], nullptr);
    // The grab has no ink at the very pixel where the baked frame is red. Ink in both would show
    // the drawings twice while the page still has its own.
    EXPECT_EQ(pixel(*shown[1], 5, 5), (std::array<std::uint8_t, 4>{40, 40, 40, 255}));
    ASSERT_NE(shown[2], nullptr);
    EXPECT_EQ(pixel(*shown[2], 5, 5), (std::array<std::uint8_t, 4>{0, 0, 255, 255}))
        << "red ink, in the desktop's byte order";
    EXPECT_EQ(pixel(*shown[2], 15, 15), (std::array<std::uint8_t, 4>{40, 40, 40, 255}));
    EXPECT_EQ(d.count("capture-frame-shown"), 1u) << "only the baked frame is announced";
}

TEST(CaptureBackdrop, AnOverlayThatCannotShowTheFrameLeavesItToThePreview) {
    CaptureDesk d;
    // The fixture switches backdrops on, so this must come before the start. No frame is then
    // announced as shown, and the preview still reaches the page.
    d.overlay->options.backdrop = false;
    ASSERT_TRUE(capture::start_capture(d.app, 0));
    page_answers(d, 1, std::nullopt, 0ms, 60ms);
    ASSERT_TRUE(d.run_thread("quillora-capture"));
    d.app.drain();
    EXPECT_EQ(d.count("capture-frame-shown"), 0u);
    EXPECT_EQ(d.count("capture-preview-ready"), 1u);
}

TEST(CaptureCourse, TheFirstSleepIsTheDelayButNeverUnder48Ms) {
    struct Case {
        std::uint64_t delay;
        std::chrono::milliseconds slept;
    };
    // The sleep is the larger of the delay and 48 ms: 32 gives 48, 120 stays 120, and 0 gives 48.
    for (const auto& c : {Case{capture::kShortcutDelayMs, 48ms}, Case{capture::kTrayDelayMs, 120ms},
                          Case{0, 48ms}}) {
        CaptureDesk d;
        ASSERT_TRUE(capture::start_capture(d.app, c.delay));
        // 130 ms lies after the longest first sleep of 120 ms, so the same plan fits all three
        // rows.
        page_answers(d, 1, std::nullopt, 0ms, 130ms);
        ASSERT_TRUE(d.run_thread("quillora-capture"));
        EXPECT_EQ(d.clock->sleeps.front(), c.slept) << c.delay;
    }
}

// With a compositor, an overlay that shows is left out of the grab see-through instead of
// unmapped; a hidden one stays unmapped.
TEST(CaptureSeeThrough, AShowingOverlayStaysMappedSeeThroughUntilTheReveal) {
    CaptureDesk d;
    drawing_overlay(d);
    d.overlay->composited = true;
    ASSERT_TRUE(capture::start_capture(d.app, capture::kShortcutDelayMs));
    EXPECT_EQ(d.overlay->opacity, 0.0);
    // Both start as the opposite of what is expected, so the test also fails if the hook is never
    // called.
    bool mapped_at_grab = false;
    double opacity_at_grab = 1.0;
    // The state has to be read during the grab itself, because the reveal makes the overlay opaque
    // again before the test could look.
    d.desktop.screen_grab->on_grab = [&] {
        mapped_at_grab = d.overlay->visible;
        opacity_at_grab = d.overlay->opacity;
    };
    page_answers(d, 1, red_square(), 10ms, 60ms);
    ASSERT_TRUE(d.run_thread("quillora-capture"));
    d.app.drain();
    EXPECT_TRUE(mapped_at_grab);
    EXPECT_EQ(opacity_at_grab, 0.0);
    EXPECT_EQ(d.clock->sleeps.front(), 48ms);
    // Neither the start nor the reveal may have unmapped the overlay on the way, which its final
    // visibility alone would not tell.
    EXPECT_EQ(std::count(d.overlay->calls.begin(), d.overlay->calls.end(), "hide"), 0);
    EXPECT_EQ(d.overlay->opacity, 1.0) << "opaque once revealed";
    EXPECT_EQ(d.count("capture-buffer-ready"), 1u);
    capture::finish_capture_session(d.app, 1, false);
    EXPECT_TRUE(d.overlay->visible);
    EXPECT_EQ(d.overlay->opacity, 1.0);
}

// The grab thread never runs here, so the opaque overlay at the end is the work of the cancel
// alone.
TEST(CaptureSeeThrough, ACancelBeforeTheRevealGivesTheDrawingsBackOpaque) {
    CaptureDesk d;
    drawing_overlay(d);
    d.overlay->composited = true;
    ASSERT_TRUE(capture::start_capture(d.app, 0));
    ASSERT_EQ(d.overlay->opacity, 0.0);
    // A start while a capture is active cancels that one and begins no other, so no reveal follows
    // that could make the overlay opaque.
    ASSERT_TRUE(capture::start_capture(d.app, 0)) << "the second shortcut cancels";
    EXPECT_EQ(d.overlay->opacity, 1.0);
    EXPECT_TRUE(d.overlay->visible);
    EXPECT_FALSE(d.capture->see_through.load());
}

// A web view renders nothing unmapped: a capture that ends hidden leaves the overlay
// see-through until its page has drawn itself empty, then unmaps it.
TEST(CaptureSeeThrough, ACaptureEndingHiddenFadesOutThenUnmaps) {
    // What happens between the capture's end and its delayed hide. The hide may unmap the overlay
    // only if nothing has taken it over by then.
    enum class Meanwhile { Nothing, Drawing, Capture };
    for (const auto meanwhile : {Meanwhile::Nothing, Meanwhile::Drawing, Meanwhile::Capture}) {
        CaptureDesk d;
        d.overlay->composited = true;
        // The foreign window and its facts must be in place before the start, because the end
        // hands the keyboard back to the window that was active then.
        d.desktop.windows->active = kForeign;
        platform::WindowFacts facts;
        facts.pid = 4242;
        facts.viewable = true;
        d.desktop.windows->facts[kForeign] = facts;
        ASSERT_TRUE(capture::start_capture(d.app, 0));
        EXPECT_EQ(d.overlay->opacity, 1.0) << "a hidden overlay is hidden for the grab";
        ASSERT_TRUE(capture::show_capture_window(d.app, 1));
        // Plays the capture UI taking the keyboard. Otherwise the foreign window would still be
        // active and the check below would pass with nothing handed back.
        d.desktop.windows->active = d.overlay->native_id();
        // Drops what the start and the reveal had posted, so entry 0 below is the hide posted by
        // the end.
        d.app.delayed.clear();
        capture::finish_capture_session(d.app, 1, false);
        EXPECT_TRUE(d.overlay->visible) << "still mapped while the page clears";
        EXPECT_EQ(d.overlay->opacity, 0.0);
        EXPECT_EQ(d.desktop.windows->active, kForeign) << "the keyboard goes back at once";
        ASSERT_FALSE(d.app.delayed.empty());
        EXPECT_EQ(d.app.delayed[0].first, capture::kFadeOutHideDelay);

        if (meanwhile == Meanwhile::Drawing) {
            overlay::activate_drawing_mode(d.app);
            EXPECT_EQ(d.overlay->opacity, 1.0) << "the drawing mode shows at once";
            EXPECT_TRUE(d.overlay->visible);
        } else if (meanwhile == Meanwhile::Capture) {
            ASSERT_TRUE(capture::start_capture(d.app, 0));
            EXPECT_EQ(d.overlay->opacity, 1.0) << "the new capture takes the overlay";
            EXPECT_FALSE(d.overlay->visible);
            // An ordinary end kept generation 1, so the capture started here is number 2.
            ASSERT_TRUE(capture::show_capture_window(d.app, 2));
        }
        // Runs the first capture's hide late, after the drawing mode or the new capture has shown
        // the overlay. It must then leave the overlay mapped and opaque.
        d.app.delayed[0].second();
        EXPECT_EQ(d.overlay->opacity, 1.0);
        EXPECT_EQ(d.overlay->visible, meanwhile != Meanwhile::Nothing);
    }
}

TEST(CaptureCourse, ACaptureCancelledDuringTheFirstSleepLeavesNoTrace) {
    CaptureDesk d;
    drawing_overlay(d);
    ASSERT_TRUE(capture::start_capture(d.app, capture::kShortcutDelayMs));
    // The cancel empties the session, so the test keeps its own hold on the slot to look into it
    // afterwards.
    std::shared_ptr<capture::CaptureFrameSlot> slot = (*d.capture->session.lock())->frame_slot;
    // 20 ms falls inside the first sleep of 48 ms, so the thread wakes up to a capture that is
    // already over and must stop before the grab.
    d.clock->at(20ms, [&] { capture::finish_capture_session(d.app, 1, true); });
    ASSERT_TRUE(d.run_thread("quillora-capture"));
    EXPECT_TRUE(d.desktop.screen_grab->grabs.empty());
    EXPECT_TRUE(d.app.queue.empty()) << "no reveal was posted";
    for (const char* event : {"capture-started", "capture-buffer-ready", "capture-preview-ready"}) {
        EXPECT_EQ(d.count(event), 0u) << event;
    }
    EXPECT_EQ(d.count("capture-ended"), 1u);
    // A capture cancelled this early publishes neither a frame nor a failure, so the slot is still
    // as the start made it.
    EXPECT_TRUE(std::holds_alternative<capture::FramePending>(*slot->content.lock()));
    EXPECT_EQ(d.capture->generation.load(), 2u) << "a cancel raises the generation once more";
}

TEST(CaptureCourse, AnEntryWithoutDrawingStillWaitsTheLast150MsThenWarns) {
    TempDir logs;
    LogCapture log(logs.path());
    CaptureDesk d;
    drawing_overlay(d);
    ASSERT_TRUE(capture::start_capture(d.app, capture::kShortcutDelayMs));
    capture::InkLayerArgs nothing;  // {pngBase64: null}
    page_answers(d, 1, nothing, 10ms, 60ms);
    ASSERT_TRUE(d.run_thread("quillora-capture"));
    // Acknowledged at 60 ms, seen at the next 5 ms poll; then 150 ms more for a drawing.
    EXPECT_GE(d.clock->elapsed(), 60 + 150);
    // Together the limits allow 210 to 219 ms: 60 + 150, with up to one 5 ms poll of overrun for
    // each of the two waits.
    EXPECT_LT(d.clock->elapsed(), 60 + 5 + 150 + 5);
    EXPECT_TRUE(
        log.contains("WARN quillora_lib::capture: bake-ink capture gen=1 published "
                     "without drawing pixels"));
    EXPECT_EQ(d.count("capture-buffer-ready"), 1u) << "the frame goes out without drawings";
}

TEST(CaptureCourse, AFailedGrabIsPublishedAsItsTextAndAnnouncedToNobody) {
    CaptureDesk d;
    d.desktop.screen_grab->fail = true;
    ASSERT_TRUE(capture::start_capture(d.app, 0));
    std::shared_ptr<capture::CaptureFrameSlot> slot = (*d.capture->session.lock())->frame_slot;
    page_answers(d, 1, std::nullopt, 0ms, 70ms);
    ASSERT_TRUE(d.run_thread("quillora-capture"));
    auto content = slot->content.lock();
    // A failed grab still settles the slot, as a text instead of a frame, so it does not stay
    // pending.
    ASSERT_TRUE(std::holds_alternative<capture::FrameFailed>(*content));
    EXPECT_EQ(std::get<capture::FrameFailed>(*content).text, "Screen capture failed");
    EXPECT_EQ(d.count("capture-buffer-ready"), 0u);
    EXPECT_EQ(d.count("capture-started"), 1u) << "the selection UI is still revealed";
}

TEST(CaptureWatchdog, ResendsAt100And370And820MsUntilAcknowledged) {
    for (bool acknowledges : {false, true}) {
        CaptureDesk d;
        ASSERT_TRUE(capture::start_capture(d.app, 0));
        // Set by hand so that the watchdog finds the overlay revealed and only resends. The next
        // test leaves it unset and gets the reveal.
        d.capture->revealed = true;
        std::vector<std::size_t> seen;
        // One probe lies 1 ms before and one 1 ms after each resend, so a resend that is early or
        // late changes the counts. The grab thread never runs, so any event counted is the
        // watchdog's own.
        for (auto at : {99ms, 101ms, 369ms, 371ms, 819ms, 821ms}) {
            d.clock->at(at, [&] { seen.push_back(d.count("capture-started")); });
        }
        if (acknowledges) {
            // 60 ms comes before the first resend at 100 ms, so an acknowledged capture gets none.
            d.clock->at(60ms, [&] { ASSERT_TRUE(capture::show_capture_window(d.app, 1)); });
        }
        capture::capture_ui_watchdog(d.app, *d.services, 1);
        // Run out the scheduled probes the watchdog's early end left behind.
        d.clock->sleep_for(1000ms);
        if (acknowledges) {
            EXPECT_EQ(seen, (std::vector<std::size_t>{0, 0, 0, 0, 0, 0}));
        } else {
            EXPECT_EQ(seen, (std::vector<std::size_t>{0, 1, 1, 2, 2, 3}));
            EXPECT_EQ(d.scripts_with("quilloro-capture-started"), 3u) << "each with its DOM twin";
        }
    }
}

TEST(CaptureWatchdog, RevealsOnItsFirstRoundWhenTheOverlayIsNotShowing) {
    CaptureDesk d;
    ASSERT_TRUE(capture::start_capture(d.app, 0));
    EXPECT_FALSE(d.overlay->visible);
    capture::capture_ui_watchdog(d.app, *d.services, 1);
    EXPECT_TRUE(d.overlay->visible);
    EXPECT_TRUE(d.capture->revealed.load());
}

TEST(CaptureAcknowledgement, OnlyTheCurrentGenerationCountsAndItRevealsFirst) {
    CaptureDesk d;
    ASSERT_TRUE(capture::start_capture(d.app, 0));
    // A foreign generation gets a successful reply although nothing is done, so the page sees no
    // error for an answer that came too late.
    EXPECT_TRUE(capture::show_capture_window(d.app, 7));  // not a capture of ours: no effect
    EXPECT_FALSE(d.overlay->visible);
    EXPECT_EQ(d.capture->acknowledged_generation.load(), 0u);

    EXPECT_TRUE(capture::show_capture_window(d.app, 1));
    EXPECT_TRUE(d.overlay->visible);
    EXPECT_FALSE(d.overlay->ignore_cursor);
    EXPECT_TRUE(d.capture->revealed.load());
    EXPECT_EQ(d.capture->acknowledged_generation.load(), 1u);

    // The cancel raises the generation to 2, which is why the acknowledgement of 1 below no longer
    // counts.
    capture::finish_capture_session(d.app, 1, true);
    EXPECT_EQ(d.capture->generation.load(), 2u);
    // Set once more so that a reveal by the late acknowledgement would be noticed.
    d.overlay->visible = false;
    EXPECT_TRUE(capture::show_capture_window(d.app, 1)) << "a cancelled capture's late ack";
    EXPECT_FALSE(d.overlay->visible);
}

TEST(CaptureAcknowledgement, ThePinWindowIsPreparedOnceThePageHasStartedNotAtTheReveal) {
    CaptureDesk d;
    ASSERT_TRUE(capture::start_capture(d.app, 0));
    // The reveal is called directly, without the grab thread, to separate it from the page's
    // acknowledgement. The prewarm shows up as a waiting thread and need not run to be counted.
    capture::deferred_capture_reveal(d.app, 1, false);
    EXPECT_TRUE(d.overlay->visible);
    EXPECT_EQ(d.waiting("quillora-pin-prewarm"), 0u);
    EXPECT_TRUE(capture::show_capture_window(d.app, 7));
    EXPECT_EQ(d.waiting("quillora-pin-prewarm"), 0u) << "not for another capture";
    EXPECT_TRUE(capture::show_capture_window(d.app, 1));
    EXPECT_TRUE(capture::show_capture_window(d.app, 1));
    EXPECT_EQ(d.waiting("quillora-pin-prewarm"), 1u) << "one per capture, however often";
}

TEST(CaptureAcknowledgement, AFailedRevealIsTheReplyAndRecordsNothing) {
    CaptureDesk d;
    ASSERT_TRUE(capture::start_capture(d.app, 0));
    // Must come after the start, so that the refusal hits the reveal. As the reveal runs before
    // the acknowledgement is recorded, the recorded generation stays 0.
    d.overlay->fail = true;
    auto reply = capture::show_capture_window(d.app, 1);
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().display(), "refused");
    EXPECT_EQ(d.capture->acknowledged_generation.load(), 0u);
}

TEST(CaptureStart, StartsInARowGiveNewGenerationsAndAStartDuringACaptureCancelsIt) {
    CaptureDesk d;
    ASSERT_TRUE(capture::start_capture(d.app, 0));
    EXPECT_EQ(d.capture->generation.load(), 1u);
    ASSERT_TRUE(capture::start_capture(d.app, 0));  // the shortcut again: cancel
    EXPECT_FALSE(d.capture->active.load());
    EXPECT_EQ(d.capture->generation.load(), 2u);
    // The one waiting is the first start's thread. A cancel does not take it off the list, and its
    // body has to notice by itself that it is outdated.
    EXPECT_EQ(d.waiting("quillora-capture"), 1u) << "no second capture thread";
    EXPECT_EQ(d.count("capture-ended"), 1u);
    ASSERT_TRUE(capture::start_capture(d.app, 0));
    // Start, cancel and start count 1, 2, 3, so the cancelled capture's thread and page can't be
    // mistaken for the new one.
    EXPECT_EQ(d.capture->generation.load(), 3u);
    EXPECT_TRUE(d.capture->active.load());
}

TEST(CaptureStart, FailuresBeforeTheStartChangeNothing) {
    struct Case {
        const char* error;
        // A plain function pointer, so the lambdas below can't capture and get the desk as their
        // argument.
        void (*arrange)(CaptureDesk&);
    };
    const Case cases[] = {
        {"Failed to read cursor position", [](CaptureDesk& d) { d.desktop.pointer->fail = true; }},
        {"No monitor under cursor: Not found monitor",
         [](CaptureDesk& d) {
             // The two monitors together are 3840 x 1080, so this point lies on neither.
             d.desktop.pointer->at = {5000, 5000};
         }},
        {"no monitors", [](CaptureDesk& d) { d.desktop.monitors->fail = true; }},
        {"refused",
         [](CaptureDesk& d) {
             d.set_mode(OverlayMode::Drawing);
             d.overlay->fail_queries = true;
         }},
    };
    for (const auto& c : cases) {
        CaptureDesk d;
        c.arrange(d);
        auto started = capture::start_screenshot(d.app, 0, false);
        ASSERT_FALSE(started) << c.error;
        EXPECT_EQ(started.error().display(), c.error);
        // Generation 0 and no thread show that the start failed before it took a number, so there
        // is nothing to end or restore.
        EXPECT_EQ(d.capture->generation.load(), 0u);
        EXPECT_FALSE(d.capture->active.load());
        EXPECT_TRUE(d.threads.empty());
        // start_screenshot passes the error on and also shows it in a box. Its last argument picks
        // the language of the title.
        ASSERT_EQ(d.app.message_boxes.size(), 1u);
        EXPECT_EQ(d.app.message_boxes[0],
                  (std::pair<std::string, std::string>{"Screenshot failed", c.error}));
    }
    CaptureDesk chinese;
    chinese.desktop.pointer->fail = true;
    (void)capture::start_screenshot(chinese.app, 0, true);
    // at() throws when no box was shown, which fails the test instead of reading past the end.
    EXPECT_EQ(chinese.app.message_boxes.at(0).first, "截图失败");
}

TEST(CaptureStart, AThreadThatCannotStartEndsTheCaptureAgain) {
    CaptureDesk d;
    // Unlike the failures above, this one comes after the session was set up. The start must
    // therefore undo it, and announces the end as for any other capture.
    d.refuse_threads = true;
    auto started = capture::start_capture(d.app, 0);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().display(),
              "Failed to start capture thread: Resource temporarily unavailable");
    EXPECT_FALSE(d.capture->active.load());
    EXPECT_FALSE(*d.capture->session.lock());
    EXPECT_EQ(d.count("capture-ended"), 1u);
}

TEST(CaptureStart, TheOverlayCoversTheMonitorUnderThePointer) {
    CaptureDesk d;
    // x = 2500 lies on the second monitor, which begins at 1920.
    d.desktop.pointer->at = {2500, 300};
    // Positions become relative to the overlay: 2000 - 1920 = 80 and 100 - 1920 = -1820. A window
    // on the other monitor stays in the list with its negative x, while the one that is 1 pixel
    // wide is left out.
    d.desktop.window_list->windows = {{2000, 100, 800, 600}, {1900, 0, 1, 500}, {100, 100, 50, 50}};
    // The area starts left of the second monitor, so x is raised from -1920 to 0 and the width is
    // cut from 3840 to 1920. The top 30 stays, which leaves {0, 30, 1920, 1050}.
    d.desktop.window_list->desktop_work_area = platform::PixelRect{0, 30, 3840, 1050};
    ASSERT_TRUE(capture::start_capture(d.app, 0));
    EXPECT_EQ(d.overlay->position.x, 1920);
    EXPECT_EQ(d.overlay->size.width, 1920);
    auto session = d.capture->session.lock();
    EXPECT_EQ((*session)->monitor_origin_x, 1920);
    EXPECT_EQ((*session)->default_rect, (capture::CaptureRect{0, 30, 1920, 1050}));
    EXPECT_EQ((*session)->window_rects,
              (std::vector<capture::CaptureRect>{{80, 100, 800, 600}, {-1820, 100, 50, 50}}));
    EXPECT_FALSE((*session)->bake_ink);
    EXPECT_FALSE((*session)->saved_overlay_state);
    EXPECT_EQ(d.count("capture-prepare"), 0u) << "nothing to hand in from a hidden overlay";
}

TEST(DefaultCaptureRect, TheWorkAreaInsideTheOverlayOrTheWholeOverlay) {
    using capture::CaptureRect;
    using platform::PixelRect;
    // The work area is in pixels of the whole desktop, the expected rectangle in logical pixels
    // from the overlay's corner. At scale 2 the area at y 80, 2000 x 1520 in size, becomes y 40
    // and 1000 x 760. One that starts at or past the overlay's right or lower edge gives the whole
    // overlay.
    struct Case {
        const char* name;
        std::optional<PixelRect> work_area;
        double scale;
        CaptureRect expected;
    };
    // The overlay lies at (1000, 0) and is 1000 x 800 logical pixels.
    const Case cases[] = {
        {"no work area", std::nullopt, 1.0, {0, 0, 1000, 800}},
        {"a panel on top", PixelRect{1000, 40, 1000, 760}, 1.0, {0, 40, 1000, 760}},
        {"starts left of the overlay", PixelRect{500, 0, 1200, 800}, 1.0, {0, 0, 1000, 800}},
        {"starts at its right edge", PixelRect{2000, 0, 500, 800}, 1.0, {0, 0, 1000, 800}},
        {"starts below it", PixelRect{1000, 900, 1000, 100}, 1.0, {0, 0, 1000, 800}},
        {"scale 2 halves", PixelRect{1000, 80, 2000, 1520}, 2.0, {0, 40, 1000, 760}},
        {"scale under 1 counts as 1", PixelRect{1000, 40, 1000, 760}, 0.5, {0, 40, 1000, 760}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(capture::default_capture_rect(c.work_area, 1000, 0, c.scale, 1000, 800),
                  c.expected)
            << c.name;
    }
}

TEST(CaptureEnd, ACaptureStartedInDrawingEndsInDrawingFocusedInPlaceWithItsToolbar) {
    CaptureDesk d;
    drawing_overlay(d);
    d.overlay->position = {1920, 0};
    // 1919 is not a monitor's width, so finding it again after the end proves that the saved size
    // was restored and not worked out anew.
    d.overlay->size = {1919, 1080};
    auto* toolbar = d.add_window("toolbar", 0x200);
    toolbar->visible = true;
    ASSERT_TRUE(capture::start_capture(d.app, 0));
    EXPECT_FALSE(toolbar->visible) << "hidden for the capture";
    EXPECT_EQ(d.overlay->position.x, 0) << "moved over the monitor under the pointer";

    capture::finish_capture_session(d.app, 1, false);
    EXPECT_EQ(d.overlay->position.x, 1920);
    EXPECT_EQ(d.overlay->size.width, 1919);
    EXPECT_TRUE(d.overlay->visible);
    EXPECT_FALSE(d.overlay->ignore_cursor);
    EXPECT_TRUE(d.overlay->focused);
    EXPECT_TRUE(toolbar->visible);
    EXPECT_EQ(d.count("capture-ended"), 1u);
    EXPECT_FALSE(d.capture->active.load());
    EXPECT_EQ(d.capture->generation.load(), 1u) << "an ordinary end keeps the generation";
    EXPECT_TRUE(overlay::within_penetration_grace(d.app));
    // The grace runs on the desktop's clock, not on the one that d.clock steps for the capture.
    d.desktop.clock->advance(601ms);
    EXPECT_FALSE(overlay::within_penetration_grace(d.app)) << "the grace lasts 600 ms";

    // The first end has already closed the session, so a repeated one must not send the event
    // again.
    capture::finish_capture_session(d.app, 1, false);  // hide_capture_window twice
    EXPECT_EQ(d.count("capture-ended"), 1u);
}

TEST(CaptureEnd, ACaptureStartedHiddenEndsHiddenAndClickThrough) {
    CaptureDesk d;
    ASSERT_TRUE(capture::start_capture(d.app, 0));
    ASSERT_TRUE(capture::show_capture_window(d.app, 1));
    EXPECT_TRUE(d.overlay->visible);
    capture::finish_capture_session(d.app, 1, true);
    // This overlay is not composited, so it is unmapped at once and not through the delayed
    // fade-out.
    EXPECT_FALSE(d.overlay->visible);
    EXPECT_TRUE(d.overlay->ignore_cursor);
    EXPECT_EQ(d.count("capture-ended"), 1u);
    EXPECT_EQ(d.mode(), OverlayMode::Hidden);
}

TEST(CaptureEnd, PenetrationGivesTheForegroundBackToTheOtherProgram) {
    CaptureDesk d;
    d.set_mode(OverlayMode::Penetration);
    d.overlay->visible = true;
    platform::WindowFacts foreign;
    foreign.pid = 999;
    foreign.viewable = true;
    d.desktop.windows->facts[kForeign] = foreign;
    // Must be active before the start, which is when the capture learns where the foreground has
    // to return. An overlay in Drawing mode keeps the focus itself instead.
    d.desktop.windows->active = kForeign;
    ASSERT_TRUE(capture::start_capture(d.app, 0));
    d.desktop.windows->active = overlay_test::kOverlayId;  // the capture UI took the focus
    capture::finish_capture_session(d.app, 1, false);
    EXPECT_EQ(d.desktop.windows->active, kForeign);
    EXPECT_TRUE(d.overlay->ignore_cursor) << "click-through again";
}

TEST(CaptureEnd, AFocusedSettingsWindowGetsTheFocusBackAndLeadsTheSnappingList) {
    CaptureDesk d;
    drawing_overlay(d);
    auto* settings = d.add_window("settings", 0x300);
    settings->visible = true;
    settings->focused = true;
    platform::WindowFacts facts;
    facts.frame = platform::Rect{300, 200, 800, 600};
    d.desktop.windows->facts[0x300] = facts;
    d.desktop.window_list->windows = {{0, 0, 100, 100}};
    ASSERT_TRUE(capture::start_capture(d.app, 0));
    {
        auto session = d.capture->session.lock();
        // The settings window is added to the one window the desktop lists, and goes first.
        ASSERT_EQ((*session)->window_rects.size(), 2u);
        EXPECT_EQ((*session)->window_rects[0], (capture::CaptureRect{300, 200, 800, 600}));
    }
    // Both flags are cleared so that the focus found below can only come from the end.
    settings->focused = false;
    d.overlay->focused = false;
    capture::finish_capture_session(d.app, 1, false);
    EXPECT_TRUE(settings->focused);
    EXPECT_FALSE(d.overlay->focused);
}

TEST(CapturePins, PinsShowInTheShotAndComeBackOnlyAtTheEnd) {
    CaptureDesk d;
    auto* pin = d.add_window("pin-1", 0x401);
    auto* warm = d.add_window("pin-2", 0x402);
    // Makes pin-2 the window kept ready for a later pin. It shows nothing yet, so the capture must
    // neither show it nor put it on the held list.
    d.pins->fill_warm_slot("pin-2");
    d.pins->mark_revealed("pin-1");
    ASSERT_TRUE(capture::start_capture(d.app, 0));
    EXPECT_TRUE(pin->visible);
    EXPECT_TRUE(pin->ignore_cursor);
    ASSERT_TRUE(d.pins->held_back());
    // The list carries the capture's generation, by which the end tells whether the held pins are
    // still its own to release.
    EXPECT_EQ(d.pins->held_back()->labels, (std::vector<std::string>{"pin-1"}));
    EXPECT_EQ(d.pins->held_back()->generation, 1u);
    EXPECT_FALSE(warm->visible) << "the pre-created window is never touched";

    capture::finish_capture_session(d.app, 1, false);
    EXPECT_FALSE(pin->ignore_cursor);
    EXPECT_TRUE(pin->visible);
    EXPECT_FALSE(d.pins->held_back());
    EXPECT_TRUE(warm->closed) << "an unused pre-created window goes at the end";
    EXPECT_FALSE(d.pins->warm_pin_label());
}

TEST(CaptureEnd, ThePagesGarbageIsCollectedASecondLaterUnlessACaptureRunsThen) {
    for (const bool next_capture : {false, true}) {
        CaptureDesk d;
        ASSERT_TRUE(capture::start_capture(d.app, 0));
        // Drops what the start posted, so the single entry expected below is the end's own.
        d.app.delayed.clear();
        capture::finish_capture_session(d.app, 1, true);
        ASSERT_EQ(d.app.delayed.size(), 1u);
        EXPECT_EQ(d.app.delayed[0].first, capture::kPageGarbageDelay);
        EXPECT_EQ(d.app.page_collections, 0) << "not while the selection is still on the page";
        // Setting the flag is enough to play a running capture, since the delayed task looks at it
        // when it fires and not when it is posted.
        if (next_capture) d.capture->active = true;
        d.app.delayed[0].second();
        // The running capture's own end asks again.
        EXPECT_EQ(d.app.page_collections, next_capture ? 0 : 1) << next_capture;
    }
}

TEST(CapturePins, AListTakenOverByANewerCaptureIsLeftToIt) {
    CaptureDesk d;
    auto* pin = d.add_window("pin-1", 0x401);
    ASSERT_TRUE(capture::start_capture(d.app, 0));
    // A newer capture's start took the list over meanwhile.
    d.pins->replace_held_back({{"pin-1"}, 2});
    // Ends generation 1 while the list belongs to 2. The pin stays click-through and the list
    // stays filled, because releasing them here would take them from the running capture.
    capture::end_capture_session(d.app, {1, std::nullopt, false, 0, false, false});
    EXPECT_TRUE(pin->ignore_cursor);
    EXPECT_EQ(d.pins->held_back()->labels, (std::vector<std::string>{"pin-1"}));
}
