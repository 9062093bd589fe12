/*
 * Finds the body for a command name sent by a page, runs it on the right thread and sends its
 * answer. A table pairs each name with a thread choice and a wrapper, where `json` or `frame`
 * adapts the body's reply type to one common signature. On a match, dispatch either runs the
 * wrapper at once or moves the call into a blocking task. The wrapper then answers through the
 * responder, so a task's reply can arrive after dispatch has returned.
 */
#include "commands/dispatcher.hpp"

#include <exception>
#include <vector>

#include <fmt/format.h>

#include "commands/capture_commands.hpp"
#include "commands/config_commands.hpp"
#include "commands/diagnostics_commands.hpp"
#include "commands/link_commands.hpp"
#include "commands/mode_commands.hpp"
#include "commands/pin_commands.hpp"
#include "commands/shortcut_commands.hpp"
#include "commands/window_commands.hpp"
#include "shell/worker_pool.hpp"

namespace commands {
namespace {

using JsonBody = Reply (*)(shell::App&, const shell::Invoke&);

// A body that answers with JSON or a rejection text, as a table entry.
template <JsonBody F>
void json(shell::App& app, shell::Invoke& invoke, shell::ResponderPtr responder) {
    // The body is a template argument, so each command gets a plain function of its own with the
    // table's signature and no stored state.
    send_reply(*responder, F(app, invoke));
}

using FrameBody = FrameReply (*)(shell::App&, const shell::Invoke&);

// A body that answers with a raw frame; a body that throws fails as its task, named.
template <FrameBody F, const char* Task>
void frame(shell::App& app, shell::Invoke& invoke, shell::ResponderPtr responder) {
    // A placeholder that lets the result outlive the try block. The body's result replaces it, or
    // the catch branch answers and returns.
    FrameReply reply = tl::unexpected(base::AppError::other(""));
    try {
        reply = F(app, invoke);
    } catch (const std::exception& error) {
        // For example, a zoom body throwing "no screen" is rejected with "Zoom capture task
        // failed: no screen".
        responder->reject(fmt::format("{} task failed: {}", Task, error.what()));
        return;
    }
    if (reply) {
        responder->resolve_bytes(std::move(*reply));
    } else {
        // An error the body returned is sent as its own text, without the task name that a thrown
        // one gets.
        responder->reject(error_to_ipc_string(std::move(reply.error())));
    }
}

// Named arrays because a string literal cannot be a template argument; these have static storage,
// so `frame` can take their address.
constexpr char kZoomTask[] = "Zoom capture";
constexpr char kSampleTask[] = "Region sample";

// Short names for the table's thread column: S runs inside the dispatch call, A runs in a blocking
// task.
constexpr Runs S = Runs::Main;
constexpr Runs A = Runs::Task;

}  // namespace

// The table is built on the first call and not changed afterwards, so the returned span stays
// valid for later calls and for tasks. A new command needs a row here with the wrapper that fits
// its reply type.
std::span<const Command> command_table() {
    // In the order names are tested: by length, then as the contract lists them.
    static const std::vector<Command> table = {
        {"open_url", S, json<open_url>},
        {"pin_copy", A, json<pin_copy>},
        {"pin_save", A, json<pin_save>},
        {"pin_close", S, json<pin_close>},
        {"get_config", S, json<get_config>},
        {"save_locale", S, json<save_locale>},
        {"is_portable", S, json<is_portable>},
        {"copy_screen", A, json<copy_screen>},
        {"capture_pin", A, json<capture_pin>},
        {"toggle_zoom", S, json<toggle_zoom>},
        {"zoom_finish", S, json<zoom_finish>},
        {"save_general", S, json<save_general>},
        {"exit_drawing", S, json<exit_drawing>},
        {"capture_copy", A, json<capture_copy>},
        {"zoom_capture", A, frame<zoom_capture, kZoomTask>},
        {"focus_overlay", S, json<focus_overlay>},
        {"raise_toolbar", S, json<raise_toolbar>},
        {"get_pin_image", S, json<get_pin_image>},
        {"sample_region", A, frame<sample_region, kSampleTask>},
        {"save_shortcuts", S, json<save_shortcuts>},
        {"capture_cancel", S, json<capture_cancel>},
        {"pin_warm_ready", S, json<pin_warm_ready>},
        {"apply_app_theme", S, json<apply_app_theme>},
        {"copy_whiteboard", S, json<copy_whiteboard>},
        {"show_pin_window", S, json<show_pin_window>},
        {"save_line_widths", S, json<save_line_widths>},
        {"get_pin_data_url", S, json<get_pin_data_url>},
        {"capture_is_active", S, json<capture_is_active>},
        {"zoom_release_pins", S, json<zoom_release_pins>},
        {"set_toolbar_popup", S, json<set_toolbar_popup>},
        {"supports_autostart", S, json<supports_autostart>},
        {"export_diagnostics", A, json<export_diagnostics>},
        {"submit_capture_ink", S, json<submit_capture_ink>},
        {"capture_hover_rect", S, json<capture_hover_rect>},
        {"set_toolbar_visible", S, json<set_toolbar_visible>},
        {"set_whiteboard_mode", S, json<set_whiteboard_mode>},
        {"get_capture_preview", S, json<get_capture_preview>},
        {"show_capture_window", S, json<show_capture_window>},
        {"hide_capture_window", S, json<hide_capture_window>},
        {"suppress_penetration", S, json<suppress_penetration>},
        {"submit_capture_frame", S, json<submit_capture_frame>},
        {"save_toolbar_position", S, json<save_toolbar_position>},
        {"exit_penetration_mode", S, json<exit_penetration_mode>},
        {"enter_penetration_mode", S, json<enter_penetration_mode>},
        {"reveal_settings_window", S, json<reveal_settings_window>},
        {"get_capture_generation", S, json<get_capture_generation>},
        {"toggle_penetration_mode", S, json<toggle_penetration_mode>},
        {"append_diagnostic_event", S, json<append_diagnostic_event>},
        {"get_diagnostics_summary", S, json<get_diagnostics_summary>},
        {"reveal_diagnostics_file", A, json<reveal_diagnostics_file>},
        {"open_github_issue_report", A, json<open_github_issue_report>},
        {"get_capture_default_rect", S, json<get_capture_default_rect>},
        {"get_capture_window_rects", S, json<get_capture_window_rects>},
        {"capture_preview_data_url", S, json<capture_preview_data_url>},
        {"get_overlay_pointer_position", S, json<get_overlay_pointer_position>},
        {"capture_hover_rect_at_cursor", S, json<capture_hover_rect_at_cursor>},
        {"is_pointer_over_toolbar_panel", S, json<is_pointer_over_toolbar_panel>},
        {"set_overlay_ignore_cursor_events", S, json<set_overlay_ignore_cursor_events>},
        {"get_overlay_monitor_logical_bounds", S, json<get_overlay_monitor_logical_bounds>},
    };
    return table;
}

// Returns true once a command has been found and started, which for a task does not mean it has
// finished. For a task the invoke is moved out, so the caller must not read it afterwards, and
// `app` is captured by reference, so it has to outlive the task.
bool dispatch(std::span<const Command> table, shell::App& app, shell::Invoke& invoke,
              shell::ResponderPtr& responder) {
    for (const auto& command : table) {
        // Names must match exactly and the first match wins. With the table above, "get_config" is
        // the fifth row and is reached after four mismatches.
        if (command.name != invoke.command) continue;
        // Runs before dispatch returns, so a slow body marked this way holds up the calling
        // thread.
        if (command.runs == Runs::Main) {
            command.body(app, invoke, responder);
        } else {
            // The task owns the whole call; its blocking steps stay off the main thread.
            shell::spawn_blocking([&app, body = command.body, invoke = std::move(invoke),
                                   responder]() mutable { body(app, invoke, responder); });
        }
        return true;
    }
    // For an unknown name the invoke and the responder are untouched and nothing has been
    // answered, so that is left to the caller.
    return false;
}

// Binds dispatch to the real command table; dispatch itself takes the table as a parameter and
// works with any other.
bool invoke_handler(shell::App& app, shell::Invoke& invoke, shell::ResponderPtr& responder) {
    return dispatch(command_table(), app, invoke, responder);
}

std::string error_to_ipc_string(base::AppError error) {
    return error.display();
}

}  // namespace commands
