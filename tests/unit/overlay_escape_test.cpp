/*
 * Checks when Escape is held as a system-wide key, where a press of it goes, and what the overlay
 * does when it loses the focus. Each test builds its own desk on fake keys, windows and clock,
 * writes a mode straight into the shared state and then calls the overlay functions. Their
 * follow-up work waits in the fake app until the test runs it: drain() carries out a queued Escape
 * sync, and calling an entry of app.delayed stands for its delay running out. Results are read
 * from the registered keys, the mode and the recorded diagnostics.
 */
#include <gtest/gtest.h>

#include "log_capture.hpp"
#include "overlay/escape.hpp"
#include "overlay/focus.hpp"
#include "overlay/modes.hpp"
#include "overlay_fixture.hpp"
#include "platform/fake/global_keys.hpp"

namespace {

using config::OverlayMode;
using namespace std::chrono_literals;

// The overlay's desk with system-wide keys and the capture and pin operations recorded.
struct EscapeDesk : overlay_test::Desk {
    // Shared with the services, so a test can press keys and inspect what the overlay registered.
    std::shared_ptr<platform::fake::FakeGlobalKeys> keys =
        std::make_shared<platform::fake::FakeGlobalKeys>();
    int cancelled = 0;
    std::vector<std::string> closed;

    // The base has already put services and peers into the app. The services are handed over again
    // with the keys in place, while the peers are changed where they are, which keeps the base's
    // capture and pin readings. The two callbacks hold this, so a desk must not be copied or
    // moved.
    EscapeDesk() {
        auto services = desktop.services();
        services->global_keys = keys;
        app.manage(services);
        auto peers = app.state<overlay::OverlayPeers>();
        peers->cancel_capture = [this](shell::App&) { ++cancelled; };
        peers->close_pin_window = [this](shell::App&, shell::Window& w) {
            closed.push_back(w.label());
        };
    }
    bool esc_registered() const { return keys->registered.contains("Escape"); }
    // Spawning the sync only queues it; without the drain the registration would still be the old
    // one.
    void sync() {
        overlay::spawn_escape_shortcut_sync(app);
        app.drain();
    }
    // Looks for an exact message, not a part of one, and holds the diagnostics lock until it
    // returns.
    bool recorded(const std::string& message) {
        auto store = base::lock_or_recover(state->diagnostics);
        for (const auto& event : store->general_events) {
            if (event.message == message) return true;
        }
        return false;
    }
};

}  // namespace

TEST(EscapeShortcut, IsHeldExactlyWhileInputPassesAndNothingElseWantsIt) {
    struct Case {
        OverlayMode mode;
        const char* window;  // a window of ours that has the focus, or none
        bool registered;
    };
    // A focused settings or pin window takes precedence over the mode. "pinboard" shows that a
    // label has to begin with "pin-", hyphen included, to count as a pin.
    const Case cases[] = {
        {OverlayMode::Penetration, nullptr, true},    {OverlayMode::Preserved, nullptr, true},
        {OverlayMode::Drawing, nullptr, false},       {OverlayMode::Hidden, nullptr, false},
        {OverlayMode::Preserved, "settings", false},  {OverlayMode::Penetration, "pin-3", false},
        {OverlayMode::Penetration, "pinboard", true},
    };
    for (const auto& c : cases) {
        EscapeDesk desk;
        desk.set_mode(c.mode);
        if (c.window) {
            // Added as not viewable, so the focus set on the next line is the one thing that can
            // make the window count.
            desk.add_window(c.window, 0x300);
            desk.app.window(c.window)->focused = true;
        }
        desk.sync();
        EXPECT_EQ(desk.esc_registered(), c.registered)
            << overlay::mode_name(c.mode) << " " << (c.window ? c.window : "");
    }
}

TEST(EscapeShortcut, FollowsTheModeAndTheLastSyncWins) {
    EscapeDesk desk;
    desk.set_mode(OverlayMode::Penetration);
    desk.sync();
    ASSERT_TRUE(desk.esc_registered());
    // A visible, not minimised settings window is in use even without the focus.
    desk.add_window("settings", 0x400, true);
    // The shell's flag and the window facts are separate: add_window() made the facts viewable but
    // left the shell window hidden.
    desk.app.window("settings")->visible = true;
    desk.sync();
    EXPECT_FALSE(desk.esc_registered());
    // Minimising shows up in the facts alone; the shell window still says visible, and Esc must
    // come back all the same.
    desk.desktop.windows->facts[0x400].minimized = true;
    desk.sync();
    EXPECT_TRUE(desk.esc_registered());
    desk.set_mode(OverlayMode::Drawing);
    desk.sync();
    EXPECT_FALSE(desk.esc_registered());
}

TEST(EscapeShortcut, AnEscTheUserBoundIsLeftAlone) {
    EscapeDesk desk;
    // Lower case on purpose: the binding has to be recognised although the registered key is
    // spelled "Escape".
    base::lock_or_recover(desk.state->config)->shortcuts.zoom = "escape";
    desk.set_mode(OverlayMode::Penetration);
    desk.sync();
    // Neither a registration nor a release may be attempted while the user's own shortcut has the
    // key.
    EXPECT_TRUE(desk.keys->calls.empty());
    // Registered for the user's action: leaving penetration does not take it away.
    (void)desk.keys->register_key(*platform::parse_accelerator("Esc"), {});
    desk.set_mode(OverlayMode::Drawing);
    desk.sync();
    EXPECT_TRUE(desk.esc_registered());
}

TEST(EscapeShortcut, ARefusedRegistrationIsLoggedAndTriedAgainNextTime) {
    EscapeDesk desk;
    // The process id keeps test processes that run at the same time out of each other's log.
    LogCapture log(std::filesystem::temp_directory_path() /
                   ("quillora-esc-" + std::to_string(getpid())));
    // Makes the fake refuse the key, as if another program had it.
    desk.keys->held_elsewhere = {"Escape"};
    desk.set_mode(OverlayMode::Preserved);
    desk.sync();
    EXPECT_FALSE(desk.esc_registered());
    EXPECT_TRUE(
        log.contains("WARN quillora_lib::overlay: Failed to register preserved-layer Esc "
                     "shortcut: "))
        << log.text();
    desk.keys->held_elsewhere.clear();
    // The mode is unchanged since the refusal, so this passes only if a failed attempt is not
    // remembered as a registration.
    desk.sync();
    EXPECT_TRUE(desk.esc_registered());
}

TEST(EscapeShortcut, APressLeavesClickThroughOrDismissesThePreservedLayer) {
    EscapeDesk desk;
    desk.set_mode(OverlayMode::Penetration);
    desk.sync();
    ASSERT_TRUE(desk.keys->press("Escape", platform::KeyState::Released));
    EXPECT_EQ(desk.mode(), OverlayMode::Penetration);  // a release does nothing
    ASSERT_TRUE(desk.keys->press("Escape"));
    EXPECT_EQ(desk.mode(), OverlayMode::Drawing);
    // The press changed the mode at once, but the key is let go by the sync that waits in the
    // queue.
    desk.app.drain();
    EXPECT_FALSE(desk.esc_registered());

    // set_mode() writes the value without telling the overlay, hence the explicit sync before the
    // next press.
    desk.set_mode(OverlayMode::Preserved);
    desk.sync();
    ASSERT_TRUE(desk.keys->press("Escape"));
    EXPECT_EQ(desk.mode(), OverlayMode::Hidden);
    EXPECT_TRUE(desk.recorded("preserved layer dismissed"));
}

TEST(EscapeShortcut, APressGoesToTheWindowOrCaptureThatHasIt) {
    {
        EscapeDesk desk;
        desk.set_mode(OverlayMode::Penetration);
        desk.add_window("pin-2", 0x500);
        desk.app.window("pin-2")->focused = true;
        // The handler is called directly, so where the press goes is tested without a
        // registration.
        overlay::handle_escape_shortcut(desk.app, platform::KeyState::Pressed);
        EXPECT_EQ(desk.closed, std::vector<std::string>{"pin-2"});
        EXPECT_EQ(desk.mode(), OverlayMode::Penetration);
    }
    {
        EscapeDesk desk;
        desk.set_mode(OverlayMode::Preserved);
        // A running capture comes before the preserved layer: the press cancels it and the layer
        // stays.
        desk.capture->active = true;
        overlay::handle_escape_shortcut(desk.app, platform::KeyState::Pressed);
        EXPECT_EQ(desk.cancelled, 1);
        EXPECT_EQ(desk.mode(), OverlayMode::Preserved);
    }
    {
        // The settings window in front: only a re-synchronisation, which lets Esc go.
        EscapeDesk desk;
        desk.set_mode(OverlayMode::Preserved);
        desk.sync();
        // Opened after the sync, so Esc is still registered when the press arrives and the handler
        // has to notice the window itself.
        desk.add_window("settings", 0x600);
        desk.app.window("settings")->focused = true;
        overlay::handle_escape_shortcut(desk.app, platform::KeyState::Pressed);
        EXPECT_EQ(desk.mode(), OverlayMode::Preserved);
        EXPECT_FALSE(desk.recorded("preserved layer dismissed"));
        desk.app.drain();
        EXPECT_FALSE(desk.esc_registered());
    }
}

TEST(FocusLoss, DrawingBecomesClickThroughAfterTheDelay) {
    EscapeDesk desk;
    desk.set_mode(OverlayMode::Drawing);
    overlay::on_overlay_focus_lost(desk.app);
    // Losing the focus schedules a check and changes nothing yet; the mode moves when the check
    // runs.
    ASSERT_EQ(desk.app.delayed.size(), 1u);
    EXPECT_EQ(desk.app.delayed[0].first, overlay::kFocusLossDelay);
    EXPECT_EQ(desk.mode(), OverlayMode::Drawing);
    desk.app.delayed[0].second();
    EXPECT_EQ(desk.mode(), OverlayMode::Penetration);
    EXPECT_TRUE(desk.recorded("toggle penetration requested"));
}

TEST(FocusLoss, GraceTheToolbarOrTheFocusComingBackKeepDrawing) {
    {
        // Drawing started 599 ms ago: still within its 600 ms.
        EscapeDesk desk;
        desk.set_mode(OverlayMode::Drawing);
        overlay::set_penetration_grace(desk.app, 600);
        // The grace ends at its deadline: at 599 ms nothing is scheduled, and one more millisecond
        // makes 600 and the check is queued.
        desk.desktop.clock->advance(599ms);
        overlay::on_overlay_focus_lost(desk.app);
        EXPECT_TRUE(desk.app.delayed.empty());
        desk.desktop.clock->advance(1ms);
        overlay::on_overlay_focus_lost(desk.app);
        EXPECT_EQ(desk.app.delayed.size(), 1u);
    }
    {
        // The toolbar popup's grace starts while the check waits.
        EscapeDesk desk;
        desk.set_mode(OverlayMode::Drawing);
        overlay::on_overlay_focus_lost(desk.app);
        // The check was queued before this grace began, so it has to look at the grace again when
        // it runs.
        overlay::set_penetration_grace(desk.app, 800);
        desk.app.delayed[0].second();
        EXPECT_EQ(desk.mode(), OverlayMode::Drawing);
    }
    {
        EscapeDesk desk;
        desk.set_mode(OverlayMode::Drawing);
        desk.add_window("toolbar", 0x700);
        // With the toolbar focused at the moment of the loss, no check is even scheduled.
        desk.app.window("toolbar")->focused = true;
        overlay::on_overlay_focus_lost(desk.app);
        EXPECT_TRUE(desk.app.delayed.empty());
    }
    {
        EscapeDesk desk;
        desk.set_mode(OverlayMode::Drawing);
        overlay::on_overlay_focus_lost(desk.app);
        // The focus returns before the delay is over, so the check ends without recording a
        // request.
        desk.overlay->focused = true;
        desk.app.delayed[0].second();
        EXPECT_EQ(desk.mode(), OverlayMode::Drawing);
        EXPECT_FALSE(desk.recorded("toggle penetration requested"));
    }
}

TEST(FocusLoss, TheWhiteboardRecordsTheRequestAndStaysDrawing) {
    EscapeDesk desk;
    desk.set_mode(OverlayMode::Drawing);
    desk.set_whiteboard(true);
    overlay::on_overlay_focus_lost(desk.app);
    desk.app.delayed[0].second();
    // The request is recorded before the whiteboard refuses it, so the message alone does not
    // prove a mode change.
    EXPECT_TRUE(desk.recorded("toggle penetration requested"));
    EXPECT_EQ(desk.mode(), OverlayMode::Drawing);
}

TEST(FocusLoss, InThePreservedModeOnlyEscIsResynchronised) {
    EscapeDesk desk;
    desk.set_mode(OverlayMode::Preserved);
    overlay::on_overlay_focus_lost(desk.app);
    EXPECT_TRUE(desk.app.delayed.empty());
    // Still unregistered here, because the focus loss only queued the sync.
    EXPECT_FALSE(desk.esc_registered());
    desk.app.drain();
    EXPECT_TRUE(desk.esc_registered());
}
