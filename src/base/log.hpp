#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/result.hpp"

// The program's text log. Nothing is written until the setup hook starts it;
// lines logged before that are discarded.
namespace logging {

enum class Level { Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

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

// The environment variable whose directives replace the default filter.
inline constexpr const char* kFilterVariable = "QUILLORA_LOG";
inline constexpr std::string_view kDefaultFilter = "quillora=info";
inline constexpr std::size_t kFileQueueCapacity = 128000;

using Clock = std::function<std::chrono::system_clock::time_point()>;

// "target=level", "level" or "target"; the longest matching target decides.
struct Directive {
    std::string target;              // empty: every target
    std::optional<Level> max_level;  // none: "off"
};

class Filter {
  public:
    // Comma-separated directives; none when any piece does not parse.
    static std::optional<Filter> parse(std::string_view text);
    // The variable's value as the process saw it (null: unset).
    static Filter from_environment(const char* value);
    static Filter default_filter();

    bool enabled(Level level, std::string_view target) const;
    const std::vector<Directive>& directives() const { return directives_; }

  private:
    std::vector<Directive> directives_;
};

// "2026-01-02T03:04:05.123456Z  INFO quillora_lib: message"
std::string format_line(std::chrono::system_clock::time_point time, Level level,
                        std::string_view target, std::string_view message, bool colour);
// "quillora.log.2026-01-02", from the UTC date.
std::string log_file_name(std::chrono::system_clock::time_point time);
// NO_COLOR set to a non-empty, valid text turns colours off.
bool colour_from_environment(const char* no_color);

struct LogOptions {
    std::filesystem::path directory;
    Filter filter = Filter::default_filter();
    bool colour = true;
    Clock clock;                                        // empty: the system clock
    std::function<void(std::string_view)> stdout_sink;  // empty: standard output
    std::size_t queue_capacity = kFileQueueCapacity;
    bool start_writer = true;  // tests hold the writer back to fill the queue
};

// Releasing it writes out every queued line and stops the writer.
class LogGuard {
  public:
    LogGuard() = default;
    LogGuard(const LogGuard&) = delete;
    LogGuard& operator=(const LogGuard&) = delete;
    ~LogGuard();
};

// Installs the process-wide log from the environment and writes its first line. Ends
// the process when the folder, the day's file or the writer cannot be set up, or when
// a log is already installed.
std::unique_ptr<LogGuard> init_logging(const std::filesystem::path& directory);
// The same with explicit options; an error instead of ending the process.
base::Result<std::unique_ptr<LogGuard>> start(LogOptions options);
// Waits until every line queued so far is in the file.
void flush();
// Lines dropped because the file queue was full.
std::size_t dropped_lines();
// Starts a writer held back by LogOptions::start_writer.
void start_writer();

// True when a line of this level and target would be written somewhere.
bool enabled(Level level, std::string_view target);
void write(Level level, std::string_view target, std::string message);

template <class... Args>
void log(Level level, std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    if (enabled(level, target)) {
        write(level, target, fmt::format(format, std::forward<Args>(args)...));
    }
}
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
