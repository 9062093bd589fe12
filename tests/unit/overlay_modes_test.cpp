/*
 * Checks the overlay's changes of mode: which are allowed, which events they send in which order,
 * and what they do to the windows, the pointer fence and the toolbar. Two tables drive the bulk of
 * the transitions, one for ordinary use and one for a running capture; the single tests then look
 * at side effects and failures. Every case builds a fresh desk, sets the starting state, calls an
 * operation and compares what it left behind. Time is the fake clock's, and delayed work runs when
 * the test calls it.
 */
#include <gtest/gtest.h>

#include "log_capture.hpp"
#include "overlay/modes.hpp"
#include "overlay_fixture.hpp"

using config::OverlayMode;
using overlay_test::Desk;
using Events = std::vector<std::string>;

namespace {

// Filter for Desk::events(): other events an operation sends do not disturb the comparison.
const std::vector<std::string> kModeEvents = {"clear-drawing", "overlay-mode-changed",
                                              "toggle-drawing", "zoom-toggle"};

// The old drawings are cleared before the mode is announced. This is the list expected when
// drawing starts from hidden; a return from penetration or preserved expects the same without the
// clearing.
const Events kToDrawingCleared = {"clear-drawing null", "overlay-mode-changed \"drawing\"",
                                  "toggle-drawing true"};
const Events kToDrawing = {"overlay-mode-changed \"drawing\"", "toggle-drawing true"};
// Toggle-drawing stays true in penetration, so the mode event is what tells it apart from drawing.
const Events kToPenetration = {"overlay-mode-changed \"penetration\"", "toggle-drawing true"};
const Events kToHidden = {"overlay-mode-changed \"hidden\"", "toggle-drawing false"};
const Events kToPreserved = {"overlay-mode-changed \"preserved\"", "toggle-drawing false"};

// Expected events of a zoom request: the request comes first and names the mode to go back to,
// then follow those of the change to drawing. zoom("hidden", kToDrawingCleared) is four events,
// zoom("drawing") just the one.
Events zoom(const char* mode, Events then = {}) {
    Events out = {std::string("zoom-toggle {\"restoreMode\":\"") + mode + "\"}"};
    out.insert(out.end(), then.begin(), then.end());
    return out;
}

// One row of the table: the starting state, the operation, and the mode and exact events it must
// end with. An empty event list means the operation has to be silent, not merely harmless.
struct Transition {
    const char* name;
    OverlayMode from;
    bool whiteboard;
    bool preserve;
    // A plain function pointer, so operations that need a further argument get a small wrapper
    // below.
    void (*operation)(shell::App&);
    OverlayMode to;
    Events events;
};

void finish_hidden(shell::App& app) {
    overlay::zoom_finish(app, "hidden");
}
void finish_drawing(shell::App& app) {
    overlay::zoom_finish(app, "drawing");
}
void finish_preserved(shell::App& app) {
    overlay::zoom_finish(app, "preserved");
}
void finish_penetration(shell::App& app) {
    overlay::zoom_finish(app, "penetration");
}
// The capital letter matters: mode names are matched exactly, so this one is unknown and must
// change nothing.
void finish_unknown(shell::App& app) {
    overlay::zoom_finish(app, "Hidden");
}

class ModeTransition : public testing::TestWithParam<Transition> {};

TEST_P(ModeTransition, ReachesItsModeWithItsEvents) {
    const auto& row = GetParam();
    Desk desk;
    desk.set_mode(row.from);
    desk.set_whiteboard(row.whiteboard);
    // The toolbar setting stays at Space for every row; only preserve_drawings varies.
    desk.set_general(row.preserve, false);
    row.operation(desk.app);
    EXPECT_EQ(desk.mode(), row.to);
    // Compares whole lists, so a missing, extra or reordered event fails the row.
    EXPECT_EQ(desk.events(kModeEvents), row.events);
}

using OM = OverlayMode;
// Refused changes expect the starting mode and no events. The whiteboard blocks penetration, also
// when a zoom finishes, and leaving drawing with it on ends hidden. Leaving from preserved ends
// hidden too, even with preserve set, or the layer could not be dismissed. leave_drawing_mode is
// silent when already hidden, whereas enter_hidden_mode announces hidden again. zoom_finish acts
// from drawing alone: if the user has moved on to penetration meanwhile, the mode to restore is
// ignored.
INSTANTIATE_TEST_SUITE_P(
    Overlay, ModeTransition,
    testing::Values(
        Transition{"HiddenToDrawing", OM::Hidden, false, false, overlay::activate_drawing_mode,
                   OM::Drawing, kToDrawingCleared},
        Transition{"PreservedToDrawingKeepsDrawings", OM::Preserved, false, true,
                   overlay::activate_drawing_mode, OM::Drawing, kToDrawing},
        Transition{"DrawingToPenetration", OM::Drawing, false, false,
                   overlay::activate_penetration_mode, OM::Penetration, kToPenetration},
        Transition{"WhiteboardRefusesPenetration",
                   OM::Drawing,
                   true,
                   false,
                   overlay::activate_penetration_mode,
                   OM::Drawing,
                   {}},
        Transition{"HiddenRefusesPenetration",
                   OM::Hidden,
                   false,
                   false,
                   overlay::activate_penetration_mode,
                   OM::Hidden,
                   {}},
        Transition{"PreservedRefusesPenetration",
                   OM::Preserved,
                   false,
                   false,
                   overlay::activate_penetration_mode,
                   OM::Preserved,
                   {}},
        Transition{"PenetrationBackToDrawing", OM::Penetration, false, false,
                   overlay::leave_penetration_mode, OM::Drawing, kToDrawing},
        Transition{"LeavePenetrationOnlyFromPenetration",
                   OM::Drawing,
                   false,
                   false,
                   overlay::leave_penetration_mode,
                   OM::Drawing,
                   {}},
        Transition{"DrawingEndsHidden", OM::Drawing, true, false, overlay::leave_drawing_mode,
                   OM::Hidden, kToHidden},
        Transition{"DrawingEndsPreserved", OM::Drawing, false, true, overlay::leave_drawing_mode,
                   OM::Preserved, kToPreserved},
        Transition{"PenetrationEndsPreserved", OM::Penetration, false, true,
                   overlay::leave_drawing_mode, OM::Preserved, kToPreserved},
        Transition{"PreservedEndsHidden", OM::Preserved, false, true, overlay::leave_drawing_mode,
                   OM::Hidden, kToHidden},
        Transition{"HiddenStaysHiddenSilently",
                   OM::Hidden,
                   false,
                   false,
                   overlay::leave_drawing_mode,
                   OM::Hidden,
                   {}},
        Transition{"HiddenAgainAnnouncesAgain", OM::Hidden, false, false,
                   overlay::enter_hidden_mode, OM::Hidden, kToHidden},
        Transition{"ZoomFromHidden", OM::Hidden, false, false, overlay::request_zoom_toggle,
                   OM::Drawing, zoom("hidden", kToDrawingCleared)},
        Transition{"ZoomInDrawingOnlyAsks", OM::Drawing, false, false, overlay::request_zoom_toggle,
                   OM::Drawing, zoom("drawing")},
        Transition{"ZoomFromPenetration", OM::Penetration, false, false,
                   overlay::request_zoom_toggle, OM::Drawing, zoom("penetration", kToDrawing)},
        Transition{"ZoomFromPreserved", OM::Preserved, false, true, overlay::request_zoom_toggle,
                   OM::Drawing, zoom("preserved", kToDrawing)},
        Transition{"ZoomFinishHidden", OM::Drawing, false, false, finish_hidden, OM::Hidden,
                   kToHidden},
        Transition{"ZoomFinishDrawing", OM::Drawing, false, false, finish_drawing, OM::Drawing, {}},
        Transition{"ZoomFinishPreserved", OM::Drawing, false, false, finish_preserved,
                   OM::Preserved, kToPreserved},
        Transition{"ZoomFinishPenetration", OM::Drawing, false, false, finish_penetration,
                   OM::Penetration, kToPenetration},
        Transition{"ZoomFinishPenetrationOnWhiteboard",
                   OM::Drawing,
                   true,
                   false,
                   finish_penetration,
                   OM::Drawing,
                   {}},
        Transition{
            "ZoomFinishUnknownName", OM::Drawing, false, false, finish_unknown, OM::Drawing, {}},
        Transition{"ZoomFinishAfterLeavingDrawing",
                   OM::Penetration,
                   false,
                   false,
                   finish_hidden,
                   OM::Penetration,
                   {}}),
    [](const auto& info) { return std::string(info.param.name); });

// One operation and a starting mode from which it would change the mode if no capture were
// running. Without that, a refusal could not be told from an operation that had nothing to do.
struct Guarded {
    const char* name;
    void (*operation)(shell::App&);
    OverlayMode from;
    bool acts;  // still acts while a capture runs
};

class DuringCapture : public testing::TestWithParam<Guarded> {};

TEST_P(DuringCapture, OnlyTheUnguardedOperationsAct) {
    const auto& row = GetParam();
    Desk desk;
    desk.set_mode(row.from);
    desk.capture->active = true;
    row.operation(desk.app);
    // For a guarded operation both the mode and the event list must be untouched; an unguarded one
    // must show in both.
    EXPECT_EQ(desk.mode() != row.from, row.acts);
    EXPECT_EQ(desk.app.events.empty(), !row.acts);
}

// Ways into drawing or penetration, and back from it, are held off by a capture. Ways out, to
// preserved or hidden, still work, as does finishing a zoom.
INSTANTIATE_TEST_SUITE_P(
    Overlay, DuringCapture,
    testing::Values(
        Guarded{"ActivateDrawing", overlay::activate_drawing_mode, OM::Hidden, false},
        Guarded{"ActivatePenetration", overlay::activate_penetration_mode, OM::Drawing, false},
        Guarded{"LeavePenetration", overlay::leave_penetration_mode, OM::Penetration, false},
        Guarded{"Zoom", overlay::request_zoom_toggle, OM::Hidden, false},
        Guarded{"LeaveDrawing", overlay::leave_drawing_mode, OM::Drawing, true},
        Guarded{"EnterPreserved", overlay::enter_preserved_mode, OM::Drawing, true},
        Guarded{"EnterHidden", overlay::enter_hidden_mode, OM::Preserved, true},
        Guarded{"ZoomFinish", finish_hidden, OM::Drawing, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OverlayModes, DrawingCoversThePointersMonitorTakesInputAndFencesThePointer) {
    Desk desk;
    // On the right monitor, so a result measured from the left one would be noticed.
    desk.desktop.pointer->at = {2500, 300};
    overlay::activate_drawing_mode(desk.app);

    auto* window = desk.overlay;
    EXPECT_TRUE(window->visible);
    EXPECT_TRUE(window->options.always_on_top);
    EXPECT_FALSE(window->ignore_cursor);
    EXPECT_TRUE(window->focused);
    EXPECT_EQ(window->position.x, 1920);
    // One less than the monitor's 1080, while the fence below takes the full rectangle.
    EXPECT_EQ(window->size.height, 1079);
    // An assertion, because the next line reads the optional's value.
    ASSERT_TRUE(desk.desktop.confinement->confined);
    EXPECT_EQ(*desk.desktop.confinement->confined, overlay_test::kRight);
    // The toolbar waits for its popup under the default visibility.
    auto* toolbar = desk.app.window("toolbar");
    // The toolbar window exists after activation although the desk did not add it; it is just not
    // shown yet.
    ASSERT_NE(toolbar, nullptr);
    EXPECT_FALSE(toolbar->visible);
    auto grace = *base::lock_or_recover(desk.state->penetration_grace_until);
    // Exact equality works because the fake clock stands still unless the test advances it.
    EXPECT_EQ(grace, desk.desktop.clock->now() + std::chrono::milliseconds(600));
}

TEST(OverlayModes, AlwaysVisibleToolbarComesUpWithDrawing) {
    Desk desk;
    // The second argument is the one under test: it sets the toolbar to Always.
    desk.set_general(false, true);
    overlay::activate_drawing_mode(desk.app);
    ASSERT_NE(desk.app.window("toolbar"), nullptr);
    EXPECT_TRUE(desk.app.window("toolbar")->visible);
}

TEST(OverlayModes, ClickThroughFreesThePointerAndTheReturnFencesTheSameRectangle) {
    Desk desk;
    desk.desktop.pointer->at = {2500, 300};
    overlay::activate_drawing_mode(desk.app);
    overlay::activate_penetration_mode(desk.app);
    EXPECT_TRUE(desk.overlay->ignore_cursor);
    EXPECT_FALSE(desk.desktop.confinement->confined);
    // The record stays active although the fence is down; that is how the return knows there is a
    // rectangle to fence again.
    EXPECT_TRUE(base::lock_or_recover(desk.records->cursor_clip)->active);

    // The pointer wanders to the other monitor; the return does not measure again.
    desk.desktop.pointer->at = {10, 10};
    overlay::leave_penetration_mode(desk.app);
    ASSERT_TRUE(desk.desktop.confinement->confined);
    // Measuring again would have given the left monitor, where the pointer is now.
    EXPECT_EQ(*desk.desktop.confinement->confined, overlay_test::kRight);
    EXPECT_FALSE(desk.overlay->ignore_cursor);
}

TEST(OverlayModes, HidingFreesThePointerHidesBothWindowsAndEndsTheWhiteboard) {
    Desk desk;
    // An always visible toolbar is on screen before the hiding, so finding it hidden afterwards
    // means something.
    desk.set_general(false, true);
    overlay::activate_drawing_mode(desk.app);
    // Set after drawing has begun, so that it is hiding which has to clear the flag.
    desk.set_whiteboard(true);
    overlay::enter_hidden_mode(desk.app);
    EXPECT_FALSE(desk.desktop.confinement->confined);
    // Unlike penetration, hiding also ends the record, so no old rectangle is left to be fenced
    // again.
    EXPECT_FALSE(base::lock_or_recover(desk.records->cursor_clip)->active);
    EXPECT_FALSE(desk.overlay->visible);
    EXPECT_TRUE(desk.overlay->ignore_cursor);
    EXPECT_FALSE(desk.app.window("toolbar")->visible);
    EXPECT_FALSE(*base::lock_or_recover(desk.state->whiteboard_active));
}

TEST(OverlayModes, PreservedStaysOnScreenClickThroughWithoutToolbar) {
    Desk desk;
    // Preserving makes leave_drawing_mode end in preserved; the always visible toolbar shows that
    // it is hidden even so.
    desk.set_general(true, true);
    overlay::activate_drawing_mode(desk.app);
    overlay::leave_drawing_mode(desk.app);
    EXPECT_EQ(desk.mode(), OverlayMode::Preserved);
    EXPECT_TRUE(desk.overlay->visible);
    EXPECT_TRUE(desk.overlay->ignore_cursor);
    EXPECT_FALSE(desk.desktop.confinement->confined);
    EXPECT_FALSE(desk.app.window("toolbar")->visible);
}

TEST(OverlayModes, AFailedFenceIsWarnedAndTheModesStillChange) {
    overlay_test::Desk desk;
    TempDir dir;
    LogCapture log(dir.path());
    // Makes the fence fail; the pointer on the right monitor gives the warning a rectangle that
    // can be recognised.
    desk.desktop.confinement->fail = true;
    desk.desktop.pointer->at = {2500, 300};
    overlay::activate_drawing_mode(desk.app);
    EXPECT_EQ(desk.mode(), OverlayMode::Drawing);
    EXPECT_TRUE(log.contains(
        "WARN quillora_lib::overlay: ClipCursor failed for monitor 1920,0, 1920x1080"));
    overlay::leave_drawing_mode(desk.app);
    EXPECT_EQ(desk.mode(), OverlayMode::Hidden);
    EXPECT_FALSE(desk.desktop.confinement->confined);
    // The pointer is released on the way out even though no fence was ever put up.
    EXPECT_GE(desk.desktop.confinement->releases, 1);
}

TEST(OverlayModes, WithoutAnOverlayWindowTheModeAndEventsStillChange) {
    Desk desk(false);
    desk.desktop.pointer->at = {2500, 300};
    overlay::activate_drawing_mode(desk.app);
    EXPECT_EQ(desk.mode(), OverlayMode::Drawing);
    // No clear-drawing here, although a start from hidden sends it when there is an overlay
    // window.
    EXPECT_EQ(desk.events(kModeEvents), kToDrawing);
    ASSERT_TRUE(desk.desktop.confinement->confined);
    EXPECT_EQ(*desk.desktop.confinement->confined, overlay_test::kRight);
}

// tell_late_follower() is given the page and the event it has begun to follow, and repeats what
// that event would have said about the present mode. Hidden needs no telling, so its list is
// empty.
TEST(OverlayModes, APageThatFollowsLateIsToldTheModeItMissed) {
    struct Case {
        OverlayMode mode;
        Events told;
    };
    for (const auto& [mode, told] : std::vector<Case>{
             {OverlayMode::Hidden, {}},
             {OverlayMode::Drawing, kToDrawing},
             {OverlayMode::Penetration, kToPenetration},
             {OverlayMode::Preserved, kToPreserved},
         }) {
        Desk desk;
        desk.set_mode(mode);
        overlay::tell_late_follower(desk.app, "toolbar", "overlay-mode-changed");
        EXPECT_TRUE(desk.app.events.empty()) << "the toolbar page asks for its state itself";
        overlay::tell_late_follower(desk.app, "overlay", "overlay-mode-changed");
        overlay::tell_late_follower(desk.app, "overlay", "toggle-drawing");
        // Following clear-drawing brings nothing in any mode, since a late clearing is not part of
        // the state to catch up on.
        overlay::tell_late_follower(desk.app, "overlay", "clear-drawing");
        EXPECT_EQ(desk.events(kModeEvents), told) << static_cast<int>(mode);
        // What is told goes to the overlay page alone, not to every window.
        for (const auto& event : desk.app.events) EXPECT_EQ(event.target, "overlay");
    }
}

TEST(OverlayModes, AZoomAskedBeforeThePageFollowsItReachesThePageWhenItStarts) {
    struct Case {
        const char* name;
        void (*meanwhile)(shell::App&);
        Events told;
    };
    // Captures nothing, so it converts to the function pointer that the case table holds.
    auto nothing = [](shell::App&) {};
    for (const auto& [name, meanwhile, told] : std::vector<Case>{
             {"still drawing", nothing, zoom("hidden")},
             {"drawing left", overlay::leave_drawing_mode, {}},
         }) {
        Desk desk;
        // No page listens yet, so the request has to be kept for later; the mode still changes to
        // drawing at once.
        desk.app.listening = false;
        overlay::request_zoom_toggle(desk.app);
        EXPECT_EQ(desk.mode(), OverlayMode::Drawing) << name;
        // Leaving drawing in the meantime must drop the kept request, or the page would start a
        // zoom over a hidden overlay.
        meanwhile(desk.app);
        desk.app.listening = true;
        // Removes what the request itself recorded, so that what follows can only come from the
        // late telling.
        desk.app.events.clear();
        overlay::tell_late_follower(desk.app, "overlay", "zoom-toggle");
        EXPECT_EQ(desk.events(kModeEvents), told) << name;
        desk.app.events.clear();
        overlay::tell_late_follower(desk.app, "overlay", "zoom-toggle");
        EXPECT_TRUE(desk.app.events.empty()) << name << ": told once";
    }
    // A desk listens from the start, so this request is heard directly and nothing is kept.
    Desk heard;
    overlay::request_zoom_toggle(heard.app);
    heard.app.events.clear();
    overlay::tell_late_follower(heard.app, "overlay", "zoom-toggle");
    EXPECT_TRUE(heard.app.events.empty()) << "a zoom the page heard is not told again";
}

TEST(OverlayModes, PinsRiseOnlyWhenTheOverlayTookTheFocus) {
    for (bool refuse : {false, true}) {
        Desk desk;
        desk.add_window("pin-1", 0x300, true);
        // A fake window that refuses the focus stands for an activation that did not bring the
        // overlay to the front.
        desk.overlay->refuse_focus = refuse;
        overlay::activate_drawing_mode(desk.app);
        auto& raised = desk.desktop.windows->raised;
        // Looks for the pin by its window id, since other windows may have been raised too.
        bool pin_raised = std::find(raised.begin(), raised.end(), 0x300) != raised.end();
        EXPECT_EQ(pin_raised, !refuse) << "focus refused: " << refuse;
    }
}

TEST(OverlayModes, FailedEmitsAreWarnedOnlyTheZoomRequestStops) {
    TempDir dir;
    LogCapture log(dir.path());
    {
        Desk desk;
        // Neither failure stops the change: the second warning shows that toggle-drawing was still
        // tried after the first emit had failed.
        desk.app.failing_events = {"overlay-mode-changed", "toggle-drawing"};
        overlay::activate_drawing_mode(desk.app);
        EXPECT_EQ(desk.mode(), OverlayMode::Drawing);
        EXPECT_TRUE(log.contains("Failed to emit overlay-mode-changed: closed"));
        EXPECT_TRUE(log.contains("Failed to emit toggle-drawing(true): closed"));
    }
    {
        Desk desk;
        desk.app.failing_events = {"zoom-toggle"};
        overlay::request_zoom_toggle(desk.app);
        // The request is sent before the mode changes, so when it fails the desk stays hidden
        // instead of drawing without a zoom.
        EXPECT_EQ(desk.mode(), OverlayMode::Hidden);
        EXPECT_TRUE(log.contains("Failed to emit zoom-toggle: closed"));
    }
}

TEST(OverlayModes, UnknownRestoreModeIsWarned) {
    TempDir dir;
    LogCapture log(dir.path());
    Desk desk;
    // zoom_finish has to start from drawing, since in another mode it may have nothing to restore.
    desk.set_mode(OverlayMode::Drawing);
    overlay::zoom_finish(desk.app, "sideways");
    EXPECT_TRUE(log.contains("zoom_finish: unknown restore mode sideways"));
}

TEST(OverlayModes, TrayZoomWaitsThenAsks) {
    Desk desk;
    overlay::zoom_toggle_delay_thread(desk.app);
    // Nothing is sent until the delay has passed; calling the entry then makes the ordinary zoom
    // request, which leads to drawing.
    ASSERT_EQ(desk.app.delayed.size(), 1u);
    EXPECT_EQ(desk.app.delayed[0].first, std::chrono::milliseconds(120));
    EXPECT_TRUE(desk.app.events.empty());
    desk.app.delayed[0].second();
    EXPECT_EQ(desk.mode(), OverlayMode::Drawing);
}

TEST(PenetrationGrace, LastsItsTimeAndSaturates) {
    using namespace std::chrono;
    auto now = steady_clock::time_point(hours(5));
    EXPECT_EQ(overlay::grace_deadline(now, 0), now);
    EXPECT_EQ(overlay::grace_deadline(now, 1600), now + milliseconds(1600));
    // Far more milliseconds than a time point can hold. A plain sum would overflow, so the
    // deadline stops at the maximum.
    EXPECT_EQ(overlay::grace_deadline(now, UINT64_MAX), steady_clock::time_point::max());
    // Five milliseconds are left before the maximum: adding 10 saturates, while adding 4 still
    // fits and has to be exact.
    auto late = steady_clock::time_point::max() - milliseconds(5);
    EXPECT_EQ(overlay::grace_deadline(late, 10), steady_clock::time_point::max());
    EXPECT_EQ(overlay::grace_deadline(late, 4), late + milliseconds(4));

    Desk desk;
    overlay::set_penetration_grace(desk.app, 600);
    desk.desktop.clock->advance(milliseconds(599));
    EXPECT_TRUE(overlay::within_penetration_grace(desk.app));
    // The deadline itself is outside the grace: 599 ms is within, 600 ms is not.
    desk.desktop.clock->advance(milliseconds(1));
    EXPECT_FALSE(overlay::within_penetration_grace(desk.app));
    // A shorter deadline replaces a longer one.
    overlay::set_penetration_grace(desk.app, UINT64_MAX);
    // A grace of zero puts the deadline at the present moment, which already counts as over.
    // Keeping the later of the two deadlines would leave the grace running here.
    overlay::set_penetration_grace(desk.app, 0);
    EXPECT_FALSE(overlay::within_penetration_grace(desk.app));
}

}  // namespace
