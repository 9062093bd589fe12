/*
 * Follows pinned images through their whole life: registry labels, creation from a capture or the
 * clipboard, reveal, holding back during a capture, closing, saving and the page commands. Most
 * tests start from a PinDesk, which already has capture generation 1 running, and tests of the
 * idle case switch that off first. The registry in d.pins, the capture state and the fake windows
 * are shared by the calls under test, so the order of calls inside a test matters. Time is fake:
 * waits advance d.clock, and delayed tasks run when run_delayed or the test itself runs them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "base/base64.hpp"
#include "capture/clipboard_writer.hpp"
#include "capture/end.hpp"
#include "capture/png.hpp"
#include "capture/start.hpp"
#include "capture_fixture.hpp"
#include "command_harness.hpp"
#include "pin/capture_hold.hpp"
#include "pin/clipboard_pin.hpp"
#include "pin/create.hpp"
#include "pin/image.hpp"
#include "pin/manager.hpp"
#include "pin/reveal.hpp"
#include "platform/fake/clipboard.hpp"

namespace {

using capture_test::CaptureDesk;
using std::chrono::milliseconds;

// Builds an opaque image of one colour. The default red gives 10, 132, 255, which is the #0a84ff
// the payload tests expect. If either side is zero the pixel buffer stays empty.
platform::RgbaImage image_of(std::uint32_t w, std::uint32_t h, std::uint8_t r = 10) {
    platform::RgbaImage image{w, h, {}};
    for (std::uint32_t i = 0; i < w * h; ++i)
        image.rgba.insert(image.rgba.end(), {r, 132, 255, 255});
    return image;
}

// A desk in the middle of a capture, so that pins made for generation 1 belong to the current one.
struct PinDesk : CaptureDesk {
    PinDesk() {
        capture->generation = 1;
        capture->active = true;
        capture::CaptureSession session;
        // The session carries the same number as the generation above; with different numbers the
        // capture would not be consistent with itself.
        session.generation = 1;
        *capture->session.lock() = std::move(session);
    }
    // The pre-created window of this capture, its page listening (or not yet).
    shell::fake::FakeWindow* warm(bool ready) {
        capture->active = true;
        pin::prewarm_pin_window(app);
        auto label = pins->warm_pin_label();
        // No label means the slot was not filled, and callers get null instead of a window.
        if (!label) return nullptr;
        // Without this mark, taking the warm window waits for its page until the time limit.
        if (ready) pins->pin_warm_ready(*label);
        return app.window(*label);
    }
    // Runs the delayed tasks due by `until`, in their order, as the main loop would.
    std::vector<milliseconds> run_delayed() {
        std::vector<milliseconds> ran;
        // Goes on until the queue is empty, so tasks queued by other tasks run too. The result
        // lists each task's own delay, counted from when it was queued, not a time since the
        // start.
        while (!app.delayed.empty()) {
            // Among equal delays the first one found wins, so those tasks keep the order in which
            // they were queued.
            auto next = std::min_element(app.delayed.begin(), app.delayed.end(),
                                         [](auto& a, auto& b) { return a.first < b.first; });
            // The task is moved out and its entry erased before it runs, because it may queue more
            // work and so invalidate the iterator.
            auto [delay, task] = std::move(*next);
            app.delayed.erase(next);
            ran.push_back(delay);
            task();
        }
        return ran;
    }
};

}  // namespace

// The warm window has already used number 1, so the pin that could not wait for it gets number 2.
TEST(PinRegistry, LabelsCountUpAndAnUnusedWarmWindowKeepsItsNumber) {
    PinDesk d;
    ASSERT_NE(d.warm(false), nullptr);
    EXPECT_EQ(d.pins->warm_pin_label(), "pin-1");
    // The page never reports ready, so this call uses up the full 100 ms of fake time before it
    // makes a fresh window.
    auto created = pin::create_pin(d.app, image_of(4, 4), {1, 0, 0}, {}, 1);
    ASSERT_TRUE(created);
    EXPECT_EQ(created->label, "pin-2");
    EXPECT_FALSE(created->from_warm) << "a page not ready within 100 ms is passed over";
    EXPECT_EQ(d.clock->elapsed(), 100);
    EXPECT_EQ(d.pins->warm_pin_label(), "pin-1") << "it stays, hidden, for the capture's end";
}

TEST(PinRegistry, OnlyTheWarmWindowMarksItselfReadyButEveryCallWakesTheWaiter) {
    PinDesk d;
    ASSERT_NE(d.warm(false), nullptr);
    // A call for a label that is not the warm one wakes the waiter at 30 ms, but it finds its
    // window still not ready and waits on. The call at 60 ms ends the wait.
    d.clock->at(milliseconds(30), [&] { d.pins->pin_warm_ready("pin-9"); });
    d.clock->at(milliseconds(60), [&] { d.pins->pin_warm_ready("pin-1"); });
    EXPECT_EQ(d.pins->take_ready_warm(*d.clock), "pin-1");
    EXPECT_EQ(d.clock->elapsed(), 60);
    EXPECT_FALSE(d.pins->warm_pin_label()) << "taking it empties the slot";
}

TEST(PinRegistry, HoldingBackNeverDuplicatesNorChangesTheOwner) {
    pin::PinManager pins;
    // An empty list must not create a hold, or the registry would report held pins where there are
    // none.
    pins.hold_back_pin(3, {});
    EXPECT_FALSE(pins.held_back());
    pins.hold_back_pin(3, {"pin-1", "pin-2"});
    // Adds to the existing hold: pin-2 is not repeated, pin-3 goes to the end, and the hold stays
    // with generation 3.
    pins.hold_back_pin(5, {"pin-2", "pin-3"});
    ASSERT_TRUE(pins.held_back());
    EXPECT_EQ(pins.held_back()->labels, (std::vector<std::string>{"pin-1", "pin-2", "pin-3"}));
    EXPECT_EQ(pins.held_back()->generation, 3u);
    // Another capture's generation cannot take the hold, and the failed attempt leaves it in place
    // for its owner.
    EXPECT_FALSE(pins.take_held_back_of(5));
    EXPECT_TRUE(pins.take_held_back_of(3));
    EXPECT_FALSE(pins.held_back());
}

TEST(PinRegistry, ListedWindowsAreTheVisibleOnesWithoutTheWarmOne) {
    PinDesk d;
    d.add_window("pin-1", 0x501, true);
    d.add_window("pin-2", 0x502, false);
    d.add_window("pin-3", 0x503, true);
    // pin-3 is visible on purpose, so that its absence from the list can come from the warm slot
    // alone.
    d.pins->fill_warm_slot("pin-3");
    d.pins->register_pin("pin-4", {});  // its window is gone
    std::vector<std::string> labels;
    for (auto& window : pin::list_pin_windows(d.app)) labels.push_back(window->label());
    EXPECT_EQ(labels, std::vector<std::string>{"pin-1"}) << "listed with no record of its own";
}

TEST(PinRegistry, ThePayloadNamesTheRecordInItsOwnOrder) {
    // The fields are path, margin, generation, width, height and background. The generation of 4
    // does not appear in the payload, and the colour is written without its alpha.
    pin::PinRecord record{"/run/q/pin-1.png", 12.0, 4, 640, 360, {10, 132, 255, 255}};
    EXPECT_EQ(pin::serialize_pin_image_payload("pin-1", record),
              R"({"label":"pin-1","path":"/run/q/pin-1.png","width":640,"height":360,)"
              R"("background":"#0a84ff","pad":12.0})");
}

// The margin is 12 times the scale but never under 12: 1.25 gives 15, while 0.8 would give 9.6 and
// stays at 12. The window then grows by the margin on each side, so 100 becomes 88 and 640 becomes
// 664.
TEST(PinCreation, MarginAndGeometryFollowTheMonitorScale) {
    const struct {
        double scale;
        std::int32_t pad_px;
    } cases[] = {{1.0, 12}, {1.25, 15}, {1.5, 18}, {0.8, 12}, {2.0, 24}};
    for (const auto& c : cases) EXPECT_EQ(pin::pad_px_for(c.scale), c.pad_px) << c.scale;
    EXPECT_EQ(pin::pin_geometry(100, 50, 640, 360, 12), (pin::PinGeometry{88, 38, 664, 384}));
}

TEST(PinCreation, AnEmptyImageIsRefusedBeforeAnyFileAndTheTakenWarmWindowCloses) {
    PinDesk d;
    auto* warm = d.warm(true);
    ASSERT_NE(warm, nullptr);
    // The ready warm window is taken before the image is refused, so it is no longer in the slot
    // for the capture's end to clean up and has to be closed here.
    auto created = pin::create_pin(d.app, image_of(0, 4), {1, 0, 0}, {}, 1);
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error().display(), "Pinned image is empty");
    EXPECT_TRUE(warm->closed);
    // Refusing before writing leaves no image file behind that no pin would own.
    EXPECT_TRUE(std::filesystem::is_empty(d.folder.path()));
    EXPECT_FALSE(d.pins->find_pin("pin-1"));
}

TEST(PinCreation, TheWarmWindowTakesTheImageInPlaceAndIsToldOfIt) {
    PinDesk d;
    auto* warm = d.warm(true);
    ASSERT_NE(warm, nullptr);
    EXPECT_EQ(warm->options.url, "index.html#pin/warm");
    auto created = pin::create_pin(d.app, image_of(640, 360), {1, 100, 50}, {10, 132, 255}, 1);
    ASSERT_TRUE(created);
    EXPECT_TRUE(created->from_warm);
    // Presenting places the window and sends it the image, but does not show it; that is a
    // separate step, which is why the window is still hidden below.
    EXPECT_EQ(pin::present_pin_window(d.app, *created), "pin-1");
    // The margin of 12 is added around the image: x is 100 - 12 = 88 and the width is 640 + 24 =
    // 664.
    EXPECT_EQ(warm->position.x, 88);
    EXPECT_EQ(warm->size.width, 664);
    EXPECT_FALSE(warm->visible);
    ASSERT_EQ(d.count("pin-image"), 1u);
    // The event is addressed to this pin's window, so other pins do not take the image for theirs.
    EXPECT_EQ(d.app.events.back().target, "pin-1");
    EXPECT_EQ(d.app.events.back().payload["background"], "#0a84ff");

    // A page that cannot hear the event is nudged to ask for its image itself.
    PinDesk deaf;
    deaf.warm(true);
    // With the page not listening the event is lost, and the script is the one way left to reach
    // it.
    deaf.app.listening = false;
    auto again = pin::create_pin(deaf.app, image_of(8, 8), {1, 0, 0}, {}, 1);
    ASSERT_TRUE(again);
    ASSERT_TRUE(pin::present_pin_window(deaf.app, *again));
    EXPECT_EQ(deaf.count("pin-image"), 0u);
    EXPECT_EQ(deaf.scripts_with("quillora-pin-retry"), 1u);
    EXPECT_TRUE(deaf.pins->find_pin("pin-1")) << "the pin stays for the show retry";
}

TEST(PinCreation, ACaptureGoneStaleAfterTakingTheWarmWindowLeavesNoEmptyPin) {
    PinDesk d;
    auto* warm = d.warm(false);
    ASSERT_NE(warm, nullptr);
    // The page gets ready just as the user starts another capture.
    d.clock->at(milliseconds(10), [&] {
        d.capture->generation = 2;
        d.pins->pin_warm_ready("pin-1");
    });
    // Generation 1 was current when this call began and is not when the wait returns. The taken
    // window must be closed, and neither a record nor a file may remain.
    auto pinned = pin::pin_capture_crop(d.app, 1, image_of(8, 8), {1, 0, 0});
    ASSERT_FALSE(pinned);
    EXPECT_EQ(pinned.error().display(), "Capture was cancelled");
    EXPECT_TRUE(warm->closed);
    EXPECT_FALSE(d.pins->find_pin("pin-1"));
    EXPECT_TRUE(std::filesystem::is_empty(d.folder.path()));
}

// The page never asks to be shown in this test, so the delayed try is what makes the pin visible.
TEST(PinReveal, TheShowRetryForcesAHiddenPinOnceAndEndsItsCapture) {
    PinDesk d;
    TempDir logs;
    LogCapture log(logs.path(), *logging::Filter::parse("quillora=debug"));
    ASSERT_TRUE(pin::pin_capture_crop(d.app, 1, image_of(8, 8), {1, 0, 0}));
    auto* window = d.app.window("pin-1");
    ASSERT_NE(window, nullptr);
    // They are due after 4000 ms and 80 ms. Checking the count first makes sure that the later
    // delays in the list were queued by the tasks themselves.
    ASSERT_EQ(d.app.delayed.size(), 2u) << "the fail-safe and the first show try";
    auto ran = d.run_delayed();
    EXPECT_TRUE(window->visible);
    EXPECT_TRUE(window->options.always_on_top);
    EXPECT_FALSE(d.capture->active.load()) << "showing the pin ends the capture";
    EXPECT_TRUE(log.contains("pin pin-1 still hidden after 80ms; forcing show (gen=1)"));
    // The first try, the six re-raises after the reveal (the pages' garbage collected a
    // second after the capture ended among them), then the 4 s fail-safe, idle now.
    EXPECT_EQ(ran, (std::vector<milliseconds>{milliseconds(80), milliseconds(40), milliseconds(130),
                                              milliseconds(280), milliseconds(520),
                                              milliseconds(920), milliseconds(1000),
                                              milliseconds(1620), milliseconds(4000)}));
    // One collection although several tasks ran, since the end of the capture asks for it once.
    EXPECT_EQ(d.app.page_collections, 1);
}

TEST(PinReveal, APinReadyDuringAnotherCaptureIsHeldBackUntilThatCaptureEnds) {
    PinDesk d;
    auto* pin = d.add_window("pin-7", 0);
    // Generation 0 marks a pin that belongs to no capture, so it differs from the running
    // generation 1.
    d.pins->register_pin("pin-7", {"", 12, 0, 8, 8, {}});  // from the clipboard
    // Success here means the request was accepted: the pin is put on hold instead of appearing
    // over the frozen screen.
    ASSERT_TRUE(pin::show_pin_window(d.app, *pin));
    EXPECT_FALSE(pin->visible);
    ASSERT_TRUE(d.pins->held_back());
    EXPECT_EQ(d.pins->held_back()->labels, std::vector<std::string>{"pin-7"});
    EXPECT_EQ(d.pins->held_back()->generation, 1u);
    EXPECT_TRUE(d.capture->active.load()) << "another pin's page does not end this capture";

    // The capture has to be over before the release; the pin then appears and takes the pointer
    // again.
    d.capture->active = false;
    pin::release_held_back_pins(d.app, 1);
    EXPECT_TRUE(pin->visible);
    EXPECT_FALSE(pin->ignore_cursor);
}

TEST(PinReveal, RevealingInDrawingModeLeavesTheFocusOnTheOverlay) {
    PinDesk d;
    d.capture->active = false;
    d.set_mode(config::OverlayMode::Drawing);
    d.overlay->visible = true;
    d.overlay->focused = true;
    auto* pin = d.add_window("pin-1", 0);
    // The window manager hands the new window the focus as it maps it.
    pin->focused = true;
    d.overlay->focused = false;
    // The overlay had already lost the focus before this call, so there is nothing to give back.
    ASSERT_TRUE(pin::reveal_pin_window(d.app, *pin));
    EXPECT_TRUE(pin->visible);
    EXPECT_EQ(std::count(d.overlay->calls.begin(), d.overlay->calls.end(), "set_focus"), 0)
        << "only an overlay that had the focus gets it back";

    PinDesk f;
    f.capture->active = false;
    f.set_mode(config::OverlayMode::Drawing);
    f.overlay->visible = true;
    f.overlay->focused = true;
    auto* second = f.add_window("pin-1", 0);
    // Here both windows claim the focus, which imitates a new window taking it while the overlay
    // was the one that had it when the reveal began.
    second->focused = true;
    ASSERT_TRUE(pin::reveal_pin_window(f.app, *second));
    EXPECT_EQ(std::count(f.overlay->calls.begin(), f.overlay->calls.end(), "set_focus"), 1);
}

// Five pins stand for five situations: shown, held by an earlier capture, hidden by the zoom,
// still loading, and warm. Each must come out of the capture in its own way.
TEST(PinHoldBack, ACaptureShowsTheRevealedPinsAndReleasesEveryHeldOneAtItsEnd) {
    PinDesk d;
    // Ends the capture that PinDesk starts with, so that start_capture begins from rest.
    d.capture->active = false;
    *d.capture->session.lock() = std::nullopt;
    auto* shown = d.add_window("pin-1", 0);
    shown->visible = true;
    auto* deferred = d.add_window("pin-2", 0);  // hidden by an earlier capture
    auto* zoomed = d.add_window("pin-3", 0);
    auto* loading = d.add_window("pin-5", 0);  // its page has not asked to be shown yet
    d.pins->mark_revealed("pin-1");
    d.pins->mark_revealed("pin-2");
    // pin-2 is held under the old generation 1, which the new capture has to take over.
    d.pins->hold_back_pin(1, {"pin-2"});
    d.pins->fill_warm_slot("pin-4");
    auto* warm = d.add_window("pin-4", 0);
    // The capture learns through this hook which pins the zoom has hidden; pin-3 is then left out
    // of the hold and stays hidden.
    d.app.state<capture::CapturePeers>()->zoom_hidden_pins = [](shell::App&) {
        return std::vector<std::string>{"pin-3"};
    };
    ASSERT_TRUE(capture::start_capture(d.app, 0));
    const std::uint64_t g = d.capture->generation.load();
    ASSERT_TRUE(d.pins->held_back());
    // The pin from the earlier hold comes first, followed by those the new capture adds. pin-5 is
    // held too but stays hidden, as it was never marked as revealed.
    EXPECT_EQ(d.pins->held_back()->labels, (std::vector<std::string>{"pin-2", "pin-1", "pin-5"}));
    // The hold now belongs to the new capture; under the old number its end would not find these
    // pins and they would stay unreachable for the pointer.
    EXPECT_EQ(d.pins->held_back()->generation, g);
    EXPECT_TRUE(deferred->visible && deferred->ignore_cursor);
    EXPECT_FALSE(loading->visible) << "never pushed half-made into the frozen frame";
    // During the capture the held pins let the pointer through, so the selection can be drawn
    // across them.
    EXPECT_TRUE(shown->ignore_cursor);
    EXPECT_FALSE(zoomed->visible);
    EXPECT_FALSE(warm->visible);

    // Ending generation g gives the pointer back to the held pins, shows the one that was loading
    // and empties the hold.
    capture::finish_capture_session(d.app, g, false);
    EXPECT_FALSE(shown->ignore_cursor);
    EXPECT_FALSE(deferred->ignore_cursor);
    EXPECT_TRUE(deferred->visible);
    EXPECT_TRUE(loading->visible) << "shown once the capture is over";
    EXPECT_TRUE(warm->closed) << "the unused warm window goes with the capture";
    EXPECT_FALSE(d.pins->held_back());
}

TEST(PinClose, ClosingForgetsThePinAndTheWindowsEndDeletesItsOwnFile) {
    PinDesk d;
    d.capture->active = false;
    auto* monitor_pointer = d.desktop.pointer.get();
    // The pin is placed around the pointer, so the pointer needs a known position first.
    monitor_pointer->at = {1000, 500};
    ASSERT_TRUE(pin::pin_clipboard_image(d.app, {8, 8, image_of(8, 8).rgba}));
    auto record = d.pins->find_pin("pin-1");
    ASSERT_TRUE(record);
    ASSERT_TRUE(std::filesystem::exists(record->path));
    // Closing drops the record at once, while the image file is left to the handler for the
    // destroyed window, called by hand below.
    pin::close_pin_window(d.app, *d.app.window("pin-1"));
    EXPECT_FALSE(d.pins->find_pin("pin-1"));
    // Tasks left from creating and closing the pin are dropped, so the count below covers what the
    // destroyed handler queues.
    d.app.delayed.clear();
    pin::on_pin_window_destroyed(d.app, "pin-1");
    EXPECT_FALSE(std::filesystem::exists(record->path));
    // Its page's garbage is collected a moment later.
    ASSERT_EQ(d.app.delayed.size(), 1u);
    EXPECT_EQ(d.app.delayed[0].first, capture::kPageGarbageDelay);
    d.app.delayed[0].second();
    EXPECT_EQ(d.app.page_collections, 1);
}

TEST(PinFromClipboard, TheImageIsCentredOnTheCursorInsideTheWorkArea) {
    const platform::PixelRect work{0, 0, 1920, 1040};
    // Pointer position, image size and the expected top left corner. Centring 300 by 200 on 1000,
    // 500 gives 850, 400. Near the corner at 10, 10 the result would be -140, -90 and is raised to
    // 0, 0. At 1915, 1035 it stops at 1920 - 300 = 1620 and 1040 - 200 = 840. An image wider than
    // the area starts at its left edge, so its right part hangs over.
    const struct {
        double cx, cy;
        std::uint32_t w, h;
        pin::ClipboardPlace at;
    } cases[] = {
        {1000, 500, 300, 200, {850, 400}},
        {10, 10, 300, 200, {0, 0}},
        {1915, 1035, 300, 200, {1620, 840}},
        {1000, 500, 2000, 200, {0, 400}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pin::place_in_work_area(work, c.cx, c.cy, c.w, c.h), c.at) << c.cx << "," << c.w;
    }
}

TEST(PinFromClipboard, AClipboardWithoutAnImageIsReadFourTimesAndOnlyLogged) {
    PinDesk d;
    d.capture->active = false;
    // The fake starts with no image, so each read comes back empty.
    auto clipboard = std::make_shared<platform::fake::FakeClipboard>();
    d.app.state<platform::Services>()->clipboard = clipboard;
    TempDir logs;
    LogCapture log(logs.path(), *logging::Filter::parse("quillora=debug"));
    pin::pin_from_clipboard(d.app, platform::KeyState::Pressed);
    auto ran = d.run_delayed();
    EXPECT_EQ(clipboard->reads, 4);
    // The retries are spread over delayed tasks of 20 ms each, so the main loop is not blocked
    // while the clipboard may still be filling.
    EXPECT_EQ(ran, std::vector<milliseconds>(4, milliseconds(20)));
    EXPECT_TRUE(log.contains("Pin from clipboard: no clipboard image"));
    EXPECT_TRUE(d.app.message_boxes.empty());
    EXPECT_TRUE(d.app.windows().size() == 1) << "only the overlay";
}

TEST(PinFromClipboard, DuringACaptureTheKeyPinsTheSelectionAndReadsNoClipboard) {
    PinDesk d;
    auto clipboard = std::make_shared<platform::fake::FakeClipboard>();
    // An image is available, 2 by 2 pixels of 4 bytes each, so zero reads show that the clipboard
    // was left alone by choice.
    clipboard->image_to_read = platform::ClipboardImage{2, 2, std::vector<std::uint8_t>(16, 9)};
    d.app.state<platform::Services>()->clipboard = clipboard;
    // The release comes first and must do nothing; together with the press it still yields a
    // single request.
    pin::pin_from_clipboard(d.app, platform::KeyState::Released);
    pin::pin_from_clipboard(d.app, platform::KeyState::Pressed);
    EXPECT_EQ(clipboard->reads, 0);
    ASSERT_EQ(d.count("capture-pin-request"), 1u);
    // The payload is the capture's generation, and the script below carries the same number, so
    // both routes name the same capture.
    EXPECT_EQ(d.app.events.back().payload, 1);
    EXPECT_EQ(d.scripts_with("new CustomEvent('quillora-capture-pin', { detail: 1 })"), 1u);
}

TEST(PinFromClipboard, AClipboardPinBelongsToNoCaptureAndMeasuresItsMargin) {
    PinDesk d;
    d.capture->active = false;
    // A scale of 1.25 makes the physical margin differ from the logical one, so a mix-up of the
    // two would show.
    d.desktop.monitors->monitors = {{"HI", {0, 0, 2400, 1350}, 1.25, true}};
    d.desktop.pointer->at = {1000, 500};
    ASSERT_TRUE(pin::pin_clipboard_image(d.app, {300, 200, image_of(300, 200).rgba}));
    auto record = d.pins->find_pin("pin-1");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->generation, 0u);
    // The record keeps the margin in logical units: 15 physical pixels divided by 1.25 are 12.
    EXPECT_DOUBLE_EQ(record->pad, 12.0);
    auto* window = d.app.window("pin-1");
    EXPECT_EQ(window->options.url, "index.html#pin/pin-1");
    // Centring puts the image at 1000 - 150 = 850, and the margin of 15 moves the window further
    // left.
    EXPECT_EQ(window->position.x, 850 - 15);
    EXPECT_EQ(window->size.width, 300 + 30);

    // 300 by 200 pixels need 240000 bytes, so a buffer of 10 is refused instead of being read past
    // its end.
    auto bad = pin::pin_clipboard_image(d.app, {300, 200, std::vector<std::uint8_t>(10)});
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().display(), "Invalid clipboard image");
}

TEST(PinImage, TheBackgroundIsTheMeanOfTheColourBytes) {
    // Two bytes do not make one pixel, so there is nothing to average and a fixed dark grey is
    // used.
    EXPECT_EQ(pin::average_color(std::vector<std::uint8_t>{1, 2}), (pin::Rgba{0x11, 0x11, 0x11}));
    // Fully transparent pixels still count by their colour.
    EXPECT_EQ(pin::average_color(std::vector<std::uint8_t>{10, 20, 30, 0, 30, 40, 50, 0}),
              (pin::Rgba{20, 30, 40}));
    // All pixels are equal, so the mean has to be exactly that colour however many of them are
    // added up.
    EXPECT_EQ(pin::average_color(image_of(512, 512).rgba), (pin::Rgba{10, 132, 255}));
}

// Spaces around the name are trimmed, and the ending must be .png in lower case. A slash or a
// control character such as U+0085 brings back the default name, while other letters outside ASCII
// are kept.
TEST(PinImage, TheSaveDialogProposesOnlyAPlainPngName) {
    const struct {
        std::optional<std::string> requested;
        const char* proposed;
    } cases[] = {
        {std::nullopt, "Quillora-pin.png"}, {"  shot.png ", "shot.png"},
        {"shot.PNG", "Quillora-pin.png"},   {"a/b.png", "Quillora-pin.png"},
        {"shot", "Quillora-pin.png"},       {"", "Quillora-pin.png"},
        {"截图.png", "截图.png"},           {"a\u0085b.png", "Quillora-pin.png"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pin::pin_save_file_name(c.requested), c.proposed) << c.requested.value_or("-");
    }
}

TEST(PinImage, AFailedSaveLeavesTheEarlierFileAndNoTemporaryOne) {
    TempDir dir;
    const auto target = dir.path() / "shot.png";
    const std::vector<std::uint8_t> first{1, 2, 3}, second{4, 5};
    ASSERT_TRUE(pin::save_file_replacing(target, first));
    // The second content is shorter than the first, so a leftover third byte would show that the
    // old file was overwritten in place rather than replaced.
    ASSERT_TRUE(pin::save_file_replacing(target, second)) << "saving over a file replaces it";
    std::ifstream in(target, std::ios::binary);
    EXPECT_EQ(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {}), second);

    // A folder in the way: the rename fails and nothing of the attempt is left.
    const auto blocked = dir.path() / "taken.png";
    std::filesystem::create_directory(blocked);
    // A file inside keeps the folder from being empty, so a rename cannot put the new file in its
    // place.
    std::ofstream(blocked / "inside") << "kept";
    EXPECT_FALSE(pin::save_file_replacing(blocked, second));
    EXPECT_TRUE(std::filesystem::exists(blocked / "inside"));
    std::size_t entries = 0;
    for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator(dir.path())) ++entries;
    // Just shot.png and taken.png; a third entry would be a temporary file left behind by the
    // failed save.
    EXPECT_EQ(entries, 2u);
}

TEST(PinImage, APngFileIsServedAsItIsAndABitmapIsReencoded) {
    TempDir dir;
    auto png = capture::encode_png(image_of(3, 2).rgba, 3, 2);
    ASSERT_TRUE(png);
    const auto path = dir.path() / "pin-1.png";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
    // Comparing the bytes, not the pixels, shows that the file was passed through without another
    // encoding.
    EXPECT_EQ(pin::load_pin_png(path.string()), *png);
    auto missing = pin::load_pin_png((dir.path() / "pin-2.png").string());
    ASSERT_FALSE(missing);
    // Only the start of the message is compared, because the rest depends on the system's reason
    // for the failure.
    EXPECT_TRUE(missing.error().display().starts_with("Failed to read pinned image: "));
}

// The last argument of call is the label of the calling window. The commands find their pin by it,
// not by a label in the arguments.
TEST(PinCommands, EachActsOnTheCallersOwnPinAndSavesOnlyWhatTheUserChose) {
    CommandHarness harness;
    TempDir dir;
    auto png = capture::encode_png(image_of(3, 2).rgba, 3, 2);
    ASSERT_TRUE(png);
    const auto path = dir.path() / "pin-1.png";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
    harness.pins->register_pin("pin-1", {path.string(), 12, 0, 3, 2, {10, 132, 255}});
    (void)harness.app.create_window(window_options("pin-1"));

    auto image = harness.call("get_pin_image", "{}", "pin-1");
    ASSERT_TRUE(image.value) << image.rejection.value_or("");
    EXPECT_EQ(image.value->dump(),
              pin::serialize_pin_image_payload("pin-1", *harness.pins->find_pin("pin-1")));
    auto url = harness.call("get_pin_data_url", "{}", "pin-1");
    ASSERT_TRUE(url.value);
    // The first 22 characters are the prefix "data:image/png;base64,"; the encoded file starts
    // right after it.
    auto bytes = base::decode_base64(url.value->get<std::string>().substr(22));
    EXPECT_EQ(bytes, *png) << "the file's bytes, not encoded again";
    // Another window has no pin of its own, whatever it names.
    EXPECT_EQ(harness.call("get_pin_image", R"({"label":"pin-1"})").rejection,
              "Pinned image is missing");

    // No answer is set for the dialog yet, which counts as the user cancelling: the result is
    // false and not an error.
    EXPECT_EQ(harness.call("pin_save", R"({"fileName":" shot.png "})", "pin-1").value,
              Answer(false));
    ASSERT_EQ(harness.app.save_dialogs.size(), 1u);
    EXPECT_EQ(harness.app.save_dialogs[0].default_name, "shot.png");
    EXPECT_EQ(harness.app.save_dialogs[0].title, "Save image");
    // From here on the fake dialog returns this path, so the next save writes the file and answers
    // true.
    harness.app.save_answer = (dir.path() / "saved.png").string();
    EXPECT_EQ(harness.call("pin_save", "{}", "pin-1").value, Answer(true));
    EXPECT_EQ(harness.app.save_dialogs.back().default_name, "Quillora-pin.png");
    EXPECT_EQ(slurp(dir.path() / "saved.png"), slurp(path));

    EXPECT_EQ(harness.call("pin_close", "{}", "pin-1").value, Answer(nullptr));
    // The pin is looked up before the dialog opens, so the user is not asked for a name when there
    // is nothing to save.
    EXPECT_EQ(harness.call("pin_save", "{}", "pin-1").rejection, "Pinned image is missing");
    EXPECT_EQ(harness.app.save_dialogs.size(), 2u) << "a closed pin asks for no dialog";
}

TEST(PinHoldBack, ThePinsKeptAboveTheSelectionAreOnlyThoseRevealedBefore) {
    PinDesk d;
    auto* shown = d.add_window("pin-1", 0);
    auto* deferred = d.add_window("pin-2", 0);
    d.pins->mark_revealed("pin-1");
    // Both pins are on hold, so the hold alone cannot tell them apart; what differs is that pin-1
    // was marked as revealed.
    d.pins->hold_back_pin(1, {"pin-1", "pin-2"});
    pin::restack_pins(d.app);
    // The restacked pin is visible but lets the pointer through to the selection beneath it.
    EXPECT_TRUE(shown->visible && shown->ignore_cursor);
    EXPECT_FALSE(deferred->visible) << "it asked to be shown during this capture";
}
