#pragma once

// One graceful quit for every way the program is asked to end, each guarded by a
// watchdog that ends the process by force when the quit stalls.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "shell/shell.hpp"

namespace app {

inline constexpr std::chrono::nanoseconds kTrayQuitWatchdog =
    std::chrono::seconds(1) + std::chrono::nanoseconds(500'000'000);
inline constexpr std::chrono::nanoseconds kConsoleQuitWatchdog =
    std::chrono::nanoseconds(750'000'000);
inline constexpr std::string_view kQuitWatchdogThread = "quillora-quit-watchdog";

// What the quit path does to the process, replaceable by tests.
struct QuitSeams {
    std::function<bool(const std::string& name, std::function<void()> body)> spawn;
    std::function<void(std::chrono::nanoseconds)> sleep;
    std::function<void(int code)> exit_now;  // no clean-up
};
QuitSeams& quit_seams();
void reset_quit_seams();

// Whole milliseconds: seconds x 1000 + nanoseconds / 1,000,000.
std::int64_t whole_millis(std::chrono::nanoseconds duration);

// The watchdog thread's body: sleeps, warns, ends the process with code 0.
void quit_watchdog(std::chrono::nanoseconds duration);

// Arms a watchdog, records "quit requested" with the reason, unregisters the global
// shortcuts, hides the tray icon and asks the shell to exit with code 0. Any thread,
// any number of times.
void request_quit(shell::App& app, std::string_view reason, std::chrono::nanoseconds watchdog);

// SIGINT, SIGTERM, SIGHUP and SIGQUIT each run a quit with reason "console", from
// a thread of their own, so that a stuck main loop still ends. Once per process.
void install_console_handler(shell::App& app);
// A development aid: when the parent is the build setting's development tool, its
// end quits the program.
void start_parent_watch(shell::App& app);
bool is_development_parent(std::string_view executable_name);

}  // namespace app
