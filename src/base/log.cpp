/*
 * Runs the process-wide log: a written message goes to the stdout sink at once and is then pushed
 * to the file writer. start() completes a logger before publishing it through an atomic pointer,
 * and the destructor of the guard it returns takes the logger down again. Calls in between reach
 * it through a counted use and do nothing when none is installed. Filtering is a separate step:
 * write() does not filter, so callers ask enabled() first. GLib messages join the same path.
 */
#include "base/log.hpp"

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <thread>

#include <glib.h>
#include <unistd.h>

#include "base/logfile.hpp"
#include "base/text.hpp"

namespace logging {
namespace {

// "off" and an unknown word both return none; only `off` tells them apart, so callers must look at
// it before treating none as an error.
std::optional<Level> parse_level(std::string_view word, bool& off) {
    std::string lower = base::ascii_lower(word);
    off = false;
    if (lower == "error") return Level::Error;
    if (lower == "warn") return Level::Warn;
    if (lower == "info") return Level::Info;
    if (lower == "debug") return Level::Debug;
    if (lower == "trace") return Level::Trace;
    if (lower == "off") off = true;
    return std::nullopt;
}

bool valid_target(std::string_view target) {
    if (target.empty()) return false;
    for (char c : target) {
        // std::isalnum is undefined for negative values, which a plain char above 0x7F may be.
        auto u = static_cast<unsigned char>(c);
        if (!(std::isalnum(u) || c == '_' || c == ':' || c == '-' || c == '.')) return false;
    }
    return true;
}

// "debug" sets the level for every target, "gtk" opens all levels of that target, "gtk=warn"
// limits it and "gtk=off" silences it. "=debug" and "gtk=" are refused, as is any unknown level
// after the "=".
std::optional<Directive> parse_directive(std::string_view piece) {
    bool off = false;
    auto equals = piece.find('=');
    if (equals == std::string_view::npos) {
        // A bare level applies everywhere; a bare target enables all of its levels.
        if (auto level = parse_level(piece, off)) return Directive{"", level};
        if (off) return Directive{"", std::nullopt};
        if (valid_target(piece)) return Directive{std::string(piece), Level::Trace};
        return std::nullopt;
    }
    std::string_view target = base::trim_ascii(piece.substr(0, equals));
    std::string_view word = base::trim_ascii(piece.substr(equals + 1));
    if (!valid_target(target)) return std::nullopt;
    auto level = parse_level(word, off);
    if (!level && !off) return std::nullopt;
    return Directive{std::string(target), level};
}

const char* level_word(Level level) {
    switch (level) {
        case Level::Error:
            return "ERROR";
        case Level::Warn:
            return "WARN";
        case Level::Info:
            return "INFO";
        case Level::Debug:
            return "DEBUG";
        case Level::Trace:
            return "TRACE";
    }
    return "INFO";
}

const char* level_colour(Level level) {
    switch (level) {
        case Level::Error:
            return "\x1b[31m";
        case Level::Warn:
            return "\x1b[33m";
        case Level::Info:
            return "\x1b[32m";
        case Level::Debug:
            return "\x1b[34m";
        case Level::Trace:
            return "\x1b[35m";
    }
    return "";
}

std::chrono::system_clock::time_point system_now() {
    return std::chrono::system_clock::now();
}

// `colour` affects only the stdout copy. The whole object is reached through LoggerUse, and
// shutdown() deletes it after stopping the writer.
struct Logger {
    Filter filter;
    bool colour = true;
    Clock clock;
    std::function<void(std::string_view)> stdout_sink;
    std::unique_ptr<FileWriter> writer;
};

// Installed once and then only read. Every use is counted, so that shutdown frees the
// logger only once no thread is still inside it.
std::atomic<Logger*> g_logger{nullptr};
std::atomic<int> g_users{0};
// Keeps start() and shutdown() from overlapping. Writing a message does not take it.
std::mutex g_install;

// The installed logger for the length of one use; null when there is none.
class LoggerUse {
  public:
    LoggerUse() {
        // The count must rise before the pointer is read. The other way round, shutdown() could
        // see a count of zero and delete the logger between the two steps.
        g_users.fetch_add(1);
        logger_ = g_logger.load();
    }
    ~LoggerUse() { g_users.fetch_sub(1); }
    LoggerUse(const LoggerUse&) = delete;
    LoggerUse& operator=(const LoggerUse&) = delete;
    Logger* operator->() const { return logger_; }
    explicit operator bool() const { return logger_ != nullptr; }

  private:
    Logger* logger_ = nullptr;
};

// Loops because write() may take only part of the text. On an error the rest of the line is given
// up, as there is nowhere to report it.
void write_stdout(std::string_view text) {
    std::size_t written = 0;
    while (written < text.size()) {
        ssize_t n = ::write(STDOUT_FILENO, text.data() + written, text.size() - written);
        if (n <= 0) return;
        written += static_cast<std::size_t>(n);
    }
}

// The flags are a bit mask, so the tests run from the most severe down. Whatever matches none of
// them counts as Debug.
Level glib_level(GLogLevelFlags flags) {
    if ((flags & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL)) != 0) return Level::Error;
    if ((flags & G_LOG_LEVEL_WARNING) != 0) return Level::Warn;
    if ((flags & (G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO)) != 0) return Level::Info;
    return Level::Debug;
}

// GLib, GTK and WebKit messages pass the same filter as ours, under their log domain
// as the target, so the default filter keeps them quiet. A message that ends the
// process also keeps GLib's own output, so that it is never lost.
GLogWriterOutput glib_writer(GLogLevelFlags flags, const GLogField* fields, gsize count, gpointer) {
    bool fatal = (flags & G_LOG_FLAG_FATAL) != 0;
    // This function stays registered after the logger is gone; GLib's default writer then takes
    // over.
    if (!fatal && !LoggerUse()) return g_log_writer_default(flags, fields, count, nullptr);
    std::string target = "glib";
    std::string message;
    for (gsize i = 0; i < count; ++i) {
        const GLogField& field = fields[i];
        if (field.value == nullptr) continue;
        std::string_view key(field.key);
        const char* text = static_cast<const char*>(field.value);
        // GLib marks a NUL-terminated value with a negative length; otherwise the length counts
        // bytes.
        std::string value = field.length < 0
                                ? std::string(text)
                                : std::string(text, static_cast<std::size_t>(field.length));
        if (key == "GLIB_DOMAIN") {
            target = std::move(value);
        } else if (key == "MESSAGE") {
            message = std::move(value);
        }
    }
    Level level = glib_level(flags);
    if (enabled(level, target)) write(level, target, std::move(message));
    if (fatal) return g_log_writer_default(flags, fields, count, nullptr);
    return G_LOG_WRITER_HANDLED;
}

// Runs when a LogGuard is destroyed. It must not be called from inside a use of the logger, such
// as the stdout sink, because it would wait for its own thread. A second call finds null and
// returns.
void shutdown() {
    std::lock_guard lock(g_install);
    Logger* logger = g_logger.exchange(nullptr);
    if (logger == nullptr) return;
    // No new use can find it now; wait out those that did.
    while (g_users.load() != 0) std::this_thread::yield();
    // Stopped only after the last use has ended, so no line can be pushed to a stopped writer.
    logger->writer->stop();
    delete logger;
}

}  // namespace

// Splits at commas and skips blank pieces, so "warn,,gtk=off," gives two directives. One malformed
// piece refuses the whole text rather than applying half of it.
std::optional<Filter> Filter::parse(std::string_view text) {
    Filter filter;
    std::size_t start = 0;
    while (start <= text.size()) {
        auto comma = text.find(',', start);
        std::string_view piece = base::trim_ascii(
            text.substr(start, comma == std::string_view::npos ? text.npos : comma - start));
        if (!piece.empty()) {
            auto directive = parse_directive(piece);
            if (!directive) return std::nullopt;
            filter.directives_.push_back(std::move(*directive));
        }
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return filter;
}

Filter Filter::default_filter() {
    // Dereferenced without a check, so kDefaultFilter must always be a text that parse() accepts.
    return *parse(kDefaultFilter);
}

// An unset, malformed or non-UTF-8 value falls back to the default filter.
Filter Filter::from_environment(const char* value) {
    if (value == nullptr) return default_filter();
    std::string_view text(value);
    if (!base::is_valid_utf8(text)) return default_filter();
    if (text.empty()) return Filter{};  // set but empty: nothing passes
    return parse(text).value_or(default_filter());
}

// The directive with the longest matching prefix decides: with "warn,gtk=error" the target "gtk"
// follows the second. Prefixes are compared by characters, so "gtk" also covers "gtksource". A
// target that nothing matches is disabled.
bool Filter::enabled(Level level, std::string_view target) const {
    const Directive* best = nullptr;
    for (const Directive& directive : directives_) {
        if (target.substr(0, directive.target.size()) != directive.target) continue;
        // Later directives of the same length win, as a later setting overrides.
        if (best == nullptr || directive.target.size() >= best->target.size()) best = &directive;
    }
    if (best == nullptr || !best->max_level) return false;
    return static_cast<int>(level) <= static_cast<int>(*best->max_level);
}

std::string format_line(std::chrono::system_clock::time_point time, Level level,
                        std::string_view target, std::string_view message, bool colour) {
    using namespace std::chrono;
    auto micros = duration_cast<microseconds>(time.time_since_epoch()).count();
    // Rounds down for times before 1970 too, so the fraction is never negative: -1 microsecond
    // gives second -1 and fraction 999999.
    auto seconds =
        static_cast<std::time_t>(micros >= 0 ? micros / 1000000 : (micros - 999999) / 1000000);
    long fraction = static_cast<long>(micros - static_cast<long long>(seconds) * 1000000);
    std::tm tm{};
    ::gmtime_r(&seconds, &tm);
    std::string stamp =
        fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:06}Z", tm.tm_year + 1900, tm.tm_mon + 1,
                    tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, fraction);
    if (!colour) {
        return fmt::format("{} {:>5} {}: {}\n", stamp, level_word(level), target, message);
    }
    return fmt::format("\x1b[2m{}\x1b[0m {}{:>5}\x1b[0m \x1b[2m{}:\x1b[0m {}\n", stamp,
                       level_colour(level), level_word(level), target, message);
}

// The name changes at midnight UTC, not local time. Zero padding makes names sort by date.
std::string log_file_name(std::chrono::system_clock::time_point time) {
    auto seconds = std::chrono::system_clock::to_time_t(time);
    std::tm tm{};
    ::gmtime_r(&seconds, &tm);
    return fmt::format("quillora.log.{:04}-{:02}-{:02}", tm.tm_year + 1900, tm.tm_mon + 1,
                       tm.tm_mday);
}

bool colour_from_environment(const char* no_color) {
    // Any non-empty valid text turns colour off, even "0"; an unset or empty variable leaves it
    // on.
    if (no_color == nullptr || *no_color == '\0') return true;
    return !base::is_valid_utf8(no_color);
}

LogGuard::~LogGuard() {
    shutdown();
}

// Fails while another logger is installed; once that one's guard is gone, a new start is possible.
base::Result<std::unique_ptr<LogGuard>> start(LogOptions options) {
    std::lock_guard lock(g_install);
    if (g_logger.load() != nullptr)
        return base::fail(base::AppError::other("a log is already installed"));
    auto logger = std::make_unique<Logger>();
    logger->filter = std::move(options.filter);
    logger->colour = options.colour;
    logger->clock = options.clock ? std::move(options.clock) : Clock(system_now);
    logger->stdout_sink = options.stdout_sink ? std::move(options.stdout_sink)
                                              : std::function<void(std::string_view)>(write_stdout);
    // Shares the logger's clock, so a clock given in the options governs the writer as well as the
    // line stamps.
    logger->writer =
        std::make_unique<FileWriter>(options.directory, logger->clock, options.queue_capacity);
    // Opened before the logger is published, so a failure here frees it without any thread having
    // seen it.
    if (auto error = logger->writer->open()) {
        return base::fail(base::AppError::other(fmt::format(
            "failed to open the log file in {}: {}", options.directory.string(), error.message())));
    }
    if (options.start_writer) {
        if (auto error = logger->writer->start()) {
            return base::fail(base::AppError::other(
                fmt::format("failed to start the log writer: {}", error.message())));
        }
    }
    // From here on other threads can use the logger, so it must be complete. shutdown() takes over
    // the ownership released here.
    g_logger.store(logger.release());
    // GLib allows its writer function to be set only once per process, so the flag outlives any
    // single logger.
    static std::once_flag glib_routed;
    std::call_once(glib_routed, [] { g_log_set_writer_func(glib_writer, nullptr, nullptr); });
    info(kDiagnostics, "Diagnostic log directory: {}", options.directory.string());
    return std::make_unique<LogGuard>();
}

// The caller must keep the guard: destroying it ends logging. Failure ends the process, with the
// reason on stderr because there is no log to hold it.
std::unique_ptr<LogGuard> init_logging(const std::filesystem::path& directory) {
    LogOptions options;
    options.directory = directory;
    options.filter = Filter::from_environment(std::getenv(kFilterVariable));
    options.colour = colour_from_environment(std::getenv("NO_COLOR"));
    auto guard = start(std::move(options));
    if (!guard) {
        std::string message = "failed to set up the log: " + guard.error().display();
        fmt::print(stderr, "{}\n", message);
        std::fflush(stderr);
        std::abort();
    }
    return std::move(*guard);
}

void flush() {
    if (LoggerUse logger; logger) logger->writer->flush();
}

std::size_t dropped_lines() {
    LoggerUse logger;
    return logger ? logger->writer->dropped() : 0;
}

// Meant for a logger started with start_writer turned off, whose file writer is open but not yet
// running.
void start_writer() {
    if (LoggerUse logger; logger) logger->writer->start();
}

bool enabled(Level level, std::string_view target) {
    LoggerUse logger;
    return logger && logger->filter.enabled(level, target);
}

void write(Level level, std::string_view target, std::string message) {
    LoggerUse logger;
    if (!logger) return;
    // Read once, so that the stdout line and the file line carry the same stamp.
    auto now = logger->clock();
    logger->stdout_sink(format_line(now, level, target, message, logger->colour));
    // Formatted again without colour, which keeps escape codes out of the file.
    logger->writer->push(format_line(now, level, target, message, false));
}

}  // namespace logging
