/*
 * Gives the program levelled log calls whose text is built only when it will be written. The
 * wrappers fix a level and pass on to log, which asks enabled first and then hands the finished
 * line to write.
 */
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

// The program's text log. Nothing is written until the setup hook starts it;
// lines logged before that are discarded.
namespace logging {

// Numbered from most to least severe, so a larger value means more detail.
enum class Level { Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

// Targets are plain strings passed with each line. The "::" suffixes make the others read as
// children of this one.
inline constexpr std::string_view kLib = "quillora_lib";
inline constexpr std::string_view kCapture = "quillora_lib::capture";
inline constexpr std::string_view kClipboard = "quillora_lib::clipboard::win";
inline constexpr std::string_view kCommands = "quillora_lib::commands";
inline constexpr std::string_view kConfig = "quillora_lib::config";
inline constexpr std::string_view kDiagnostics = "quillora_lib::diagnostics";
inline constexpr std::string_view kMonitor = "quillora_lib::monitor";
inline constexpr std::string_view kOverlay = "quillora_lib::overlay";
inline constexpr std::string_view kPin = "quillora_lib::pin";
inline constexpr std::string_view kPinDrag = "quillora_lib::pin_drag";
inline constexpr std::string_view kShortcuts = "quillora_lib::shortcuts";
inline constexpr std::string_view kSingleInstance = "quillora_lib::single_instance_win";
inline constexpr std::string_view kTheme = "quillora_lib::theme";
inline constexpr std::string_view kVideoCompat = "quillora_lib::video_compat";
inline constexpr std::string_view kZoom = "quillora_lib::zoom";

// True when a line of this level and target would be written somewhere.
bool enabled(Level level, std::string_view target);
void write(Level level, std::string_view target, std::string message);

// Formatting is skipped for a disabled line, but the arguments are still evaluated by the caller,
// so costly ones are paid for either way.
template <class... Args>
void log(Level level, std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    if (enabled(level, target)) {
        write(level, target, fmt::format(format, std::forward<Args>(args)...));
    }
}
// Error and Trace have no such wrapper here; callers pass those levels to log directly.
template <class... Args>
void warn(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    log(Level::Warn, target, format, std::forward<Args>(args)...);
}
template <class... Args>
void info(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    log(Level::Info, target, format, std::forward<Args>(args)...);
}
template <class... Args>
void debug(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    log(Level::Debug, target, format, std::forward<Args>(args)...);
}

}  // namespace logging
