/*
 * Checks the command table against a hand-written list of names and run places, then sends single
 * commands through a CommandHarness and compares the reply value, the rejection text or the
 * replying thread. The first test reads commands::command_table() directly; the others build a
 * fresh harness, so capture state set in one test does not reach the next. The table comparison
 * goes index by index, so adding, removing, renaming or reordering a command has to be matched in
 * kContract.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "command_harness.hpp"
#include "diagnostics/store.hpp"

namespace {

using commands::Runs;

// The contract: every name in the order the dispatcher tests them, and where it runs.
const std::pair<const char*, Runs> kContract[] = {
    {"open_url", Runs::Main},
    {"pin_copy", Runs::Task},
    {"pin_save", Runs::Task},
    {"pin_close", Runs::Main},
    {"get_config", Runs::Main},
    {"save_locale", Runs::Main},
    {"is_portable", Runs::Main},
    {"copy_screen", Runs::Task},
    {"capture_pin", Runs::Task},
    {"toggle_zoom", Runs::Main},
    {"zoom_finish", Runs::Main},
    {"save_general", Runs::Main},
    {"exit_drawing", Runs::Main},
    {"capture_copy", Runs::Task},
    {"zoom_capture", Runs::Task},
    {"focus_overlay", Runs::Main},
    {"raise_toolbar", Runs::Main},
    {"get_pin_image", Runs::Main},
    {"sample_region", Runs::Task},
    {"save_shortcuts", Runs::Main},
    {"capture_cancel", Runs::Main},
    {"pin_warm_ready", Runs::Main},
    {"apply_app_theme", Runs::Main},
    {"copy_whiteboard", Runs::Main},
    {"show_pin_window", Runs::Main},
    {"save_line_widths", Runs::Main},
    {"get_pin_data_url", Runs::Main},
    {"capture_is_active", Runs::Main},
    {"zoom_release_pins", Runs::Main},
    {"set_toolbar_popup", Runs::Main},
    {"supports_autostart", Runs::Main},
    {"export_diagnostics", Runs::Task},
    {"submit_capture_ink", Runs::Main},
    {"capture_hover_rect", Runs::Main},
    {"set_toolbar_visible", Runs::Main},
    {"set_whiteboard_mode", Runs::Main},
    {"get_capture_preview", Runs::Main},
    {"show_capture_window", Runs::Main},
    {"hide_capture_window", Runs::Main},
    {"suppress_penetration", Runs::Main},
    {"submit_capture_frame", Runs::Main},
    {"save_toolbar_position", Runs::Main},
    {"exit_penetration_mode", Runs::Main},
    {"enter_penetration_mode", Runs::Main},
    {"reveal_settings_window", Runs::Main},
    {"get_capture_generation", Runs::Main},
    {"toggle_penetration_mode", Runs::Main},
    {"append_diagnostic_event", Runs::Main},
    {"get_diagnostics_summary", Runs::Main},
    {"reveal_diagnostics_file", Runs::Task},
    {"open_github_issue_report", Runs::Task},
    {"get_capture_default_rect", Runs::Main},
    {"get_capture_window_rects", Runs::Main},
    {"capture_preview_data_url", Runs::Main},
    {"get_overlay_pointer_position", Runs::Main},
    {"capture_hover_rect_at_cursor", Runs::Main},
    {"is_pointer_over_toolbar_panel", Runs::Main},
    {"set_overlay_ignore_cursor_events", Runs::Main},
    {"get_overlay_monitor_logical_bounds", Runs::Main},
};

}  // namespace

TEST(CommandTable, HoldsTheContractsNamesInOrderWithWhereEachRuns) {
    auto table = commands::command_table();
    // The sizes must agree before the loop starts, because it indexes kContract by the table's
    // length and a longer table would read past the array. ASSERT_EQ leaves the test at this
    // point, where EXPECT_EQ would go on.
    ASSERT_EQ(table.size(), std::size(kContract));
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(table[i].name, kContract[i].first) << i;
        EXPECT_EQ(table[i].runs, kContract[i].second) << kContract[i].first;
        // An entry with the right name and place but nothing to run would pass the two checks
        // above.
        EXPECT_TRUE(table[i].body) << kContract[i].first;
    }
}

// Names have to match whole and by case: a capital, a space at either end, a trailing newline, a
// missing last letter and the empty name all get the same rejection.
TEST(CommandTable, NamesThatOnlyResembleACommandAreNotHandled) {
    CommandHarness harness;
    for (const char* name :
         {"Open_url", "open_url ", " open_url", "GET_CONFIG", "get_config\n", "open_ur", ""}) {
        EXPECT_EQ(harness.call(name).rejection, "not handled") << name;
    }
}

TEST(CommandTable, AsynchronousCommandsReplyFromAWorkerThread) {
    CommandHarness harness;
    auto outcome = harness.call("export_diagnostics", R"({"description":"x"})");
    ASSERT_TRUE(outcome.value) << "the fake dialog cancels: null";
    // export_diagnostics is listed as Runs::Task, so its reply must come from another thread than
    // the one running the test, while is_portable is Runs::Main and replies on the calling thread.
    EXPECT_NE(outcome.thread, std::this_thread::get_id());
    auto sync = harness.call("is_portable");
    EXPECT_EQ(sync.thread, std::this_thread::get_id());
}

TEST(CommandTable, CaptureStateIsReadAsItStands) {
    CommandHarness harness;
    harness.capture->generation = 7;
    EXPECT_EQ(harness.call("get_capture_generation").value, Answer(7));
    EXPECT_EQ(harness.call("capture_is_active").value, Answer(false));
    harness.capture->active = true;
    EXPECT_EQ(harness.call("capture_is_active").value, Answer(true));
}

TEST(CommandTable, PageEventsAreRecordedAndCounted) {
    CommandHarness harness;
    // The level and category are pasted between quotes without escaping, so pass plain words; ts
    // goes in as a bare number.
    auto event = [](const char* level, const char* category, std::uint64_t ts) {
        return std::string(R"({"event":{"ts":)") + std::to_string(ts) + R"(,"level":")" + level +
               R"(","category":")" + category + R"(","message":"m"}})";
    };
    // Three events are dated just after the launch and the pointer event at 1, long before it,
    // which is why sinceLaunch is 3 while total is 4.
    std::uint64_t now = diagnostics::launch_time_ms() + 5;
    for (const auto& body : {event("error", "console", now), event("warn", "session", now),
                             event("info", "action", now), event("info", "pointer", 1)}) {
        EXPECT_EQ(harness.call("append_diagnostic_event", body).value, Answer(nullptr)) << body;
    }
    auto summary = harness.call("get_diagnostics_summary");
    ASSERT_TRUE(summary.value);
    // One event counts under its level and again under its category: the console error adds to
    // errors and to other, the session warning to warnings and to sessions. Comparing the dumped
    // text also fixes the order of the keys.
    EXPECT_EQ(summary.value->dump(),
              R"({"total":4,"errors":1,"warnings":1,"sessions":1,"actions":1,"pointers":1,)"
              R"("other":1,"sinceLaunch":3})");
}

TEST(CommandTable, PinCommandsActOnlyOnTheCallingWindow) {
    CommandHarness harness;
    // A caller the shell cannot place in a window of its own.
    for (const char* command : {"pin_close", "pin_copy", "get_pin_image", "show_pin_window"}) {
        // The arguments name pin-1, yet the empty caller decides the outcome: a label in the body
        // cannot stand in for the calling window.
        auto outcome = harness.call(command, R"({"label":"pin-1"})", "");
        EXPECT_EQ(outcome.rejection, "The current webview is not a window of its own") << command;
    }
}
