/*
 * Declares the bodies behind the capture commands, to be listed in the command table. Their
 * uniform signature matters: the dispatcher takes them as template arguments, so a body with other
 * parameters would not compile there. The reply type selects the wrapper, `json` for Reply and
 * `frame` for FrameReply.
 */
#pragma once

#include "commands/reply.hpp"
#include "shell/shell.hpp"

namespace commands {

Reply capture_copy(shell::App& app, const shell::Invoke& invoke);
Reply capture_pin(shell::App& app, const shell::Invoke& invoke);
Reply capture_cancel(shell::App& app, const shell::Invoke& invoke);
Reply capture_is_active(shell::App& app, const shell::Invoke& invoke);
Reply get_capture_generation(shell::App& app, const shell::Invoke& invoke);
Reply show_capture_window(shell::App& app, const shell::Invoke& invoke);
Reply hide_capture_window(shell::App& app, const shell::Invoke& invoke);
Reply submit_capture_ink(shell::App& app, const shell::Invoke& invoke);
Reply submit_capture_frame(shell::App& app, const shell::Invoke& invoke);
Reply capture_hover_rect(shell::App& app, const shell::Invoke& invoke);
Reply capture_hover_rect_at_cursor(shell::App& app, const shell::Invoke& invoke);
Reply get_capture_preview(shell::App& app, const shell::Invoke& invoke);
Reply get_capture_default_rect(shell::App& app, const shell::Invoke& invoke);
Reply get_capture_window_rects(shell::App& app, const shell::Invoke& invoke);
Reply capture_preview_data_url(shell::App& app, const shell::Invoke& invoke);
Reply copy_screen(shell::App& app, const shell::Invoke& invoke);
Reply copy_whiteboard(shell::App& app, const shell::Invoke& invoke);
// Replies with a raw frame: the width and height, then the pixels.
using FrameReply = base::Result<shell::Bytes>;
// These two run as tasks off the main thread, and a standard exception thrown by either is turned
// into a rejection that names the task.
FrameReply zoom_capture(shell::App& app, const shell::Invoke& invoke);
FrameReply sample_region(shell::App& app, const shell::Invoke& invoke);

}  // namespace commands
