/*
 * Keeps recent diagnostic events in memory and mirrors them as lines in a file. Recording appends
 * the line, cuts an oversized file down to its tail, and then moves the event into the memory
 * queues. Hydration goes the other way: it reads the file's tail, parses it line by line and
 * refills the queues. Both take the store lock before the file lock, and new code must keep that
 * order to avoid a deadlock. The file path and launch time are shared by the whole process and set
 * once; without a path, events stay in memory.
 */
#include <atomic>
#include <cerrno>
#include <mutex>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/file_ops.hpp"
#include "base/log.hpp"
#include "base/text.hpp"
#include "diagnostics/store.hpp"
#include "platform/paths.hpp"
#include "platform/portable.hpp"
#include "shell/shell.hpp"

namespace fs = std::filesystem;

namespace diagnostics {
namespace {

struct FilePathSlot {
    std::mutex mutex;
    std::optional<fs::path> path;
};

FilePathSlot& file_path_slot() {
    static FilePathSlot slot;
    return slot;
}

std::atomic<bool> launch_time_set{false};
std::atomic<std::uint64_t> launch_time_value{0};

void set_launch_time_once(std::uint64_t value) {
    bool expected = false;
    // The exchange succeeds for the first caller only, so later calls cannot move the launch time.
    if (launch_time_set.compare_exchange_strong(expected, true)) launch_time_value.store(value);
}

std::error_code last_error() {
    return {errno, std::generic_category()};
}

// Text of white space alone gives an empty view. The result points into the caller's text and must
// not outlive it.
std::string_view trim_ascii_space(std::string_view text) {
    const char* spaces = " \t\r\n\f\v";
    auto start = text.find_first_not_of(spaces);
    if (start == std::string_view::npos) return {};
    auto end = text.find_last_not_of(spaces);
    return text.substr(start, end - start + 1);
}

}  // namespace

void set_diagnostics_file_path(fs::path path) {
    auto& slot = file_path_slot();
    std::lock_guard lock(slot.mutex);
    // The first path wins and later calls are ignored.
    if (!slot.path) slot.path = std::move(path);
}

// Returns a copy, so the caller can use the path after the lock is released.
std::optional<fs::path> diagnostics_file_path() {
    auto& slot = file_path_slot();
    std::lock_guard lock(slot.mutex);
    return slot.path;
}

// If nothing has set the time yet, the first question fixes it at that moment, which is why
// hydration sets it at its start.
std::uint64_t launch_time_ms() {
    if (!launch_time_set.load()) set_launch_time_once(now_unix_ms());
    return launch_time_value.load();
}

std::mutex& diagnostics_file_lock() {
    static std::mutex lock;
    return lock;
}

// The portable root wins when both folders are known, and having neither is an error. The folder
// is created before it is returned.
base::Result<fs::path> resolve_diagnostics_dir(const std::optional<fs::path>& portable_root,
                                               const std::optional<fs::path>& state_home,
                                               std::string_view identifier) {
    fs::path dir;
    if (portable_root) {
        dir = *portable_root / "data" / "logs";
    } else if (state_home) {
        dir = *state_home / std::string(identifier) / "logs" / "logs";
    } else {
        return base::fail(base::AppError::other("could not find the user state folder"));
    }
    std::error_code error;
    fs::create_directories(dir, error);
    if (error) return base::fail(base::AppError::other(error.message()));
    return dir;
}

base::Result<fs::path> resolve_diagnostics_dir(const shell::App& app) {
    std::string identifier = app.context().identity.identifier;
    if (identifier.empty()) identifier = "com.quillora.app";
    return resolve_diagnostics_dir(platform::portable_root(), platform::state_home(), identifier);
}

void record_diagnostic_event(base::Guarded<DiagnosticsStore>& store, DiagnosticEvent event,
                             base::FileOps& ops) {
    record_diagnostic_event_at(store, std::move(event), diagnostics_file_path(), ops);
}

void record_diagnostic_event_at(base::Guarded<DiagnosticsStore>& store, DiagnosticEvent event,
                                const std::optional<fs::path>& file, base::FileOps& ops) {
    // Held across the file work, so events recorded by several threads reach the file and the
    // memory queues in the same order.
    auto guard = base::lock_or_recover(store);
    if (const auto& path = file) {
        std::optional<std::string> line;
        try {
            line = event_to_line(event) + "\n";
        } catch (const nlohmann::json::exception&) {
            // Not writable as JSON (text that is not UTF-8): memory only.
        }
        if (line) {
            std::lock_guard file_lock(diagnostics_file_lock());
            // An empty error code means the append worked. A failed append is not reported, and
            // the event still reaches memory.
            if (!ops.append_file(*path, *line)) {
                auto size = ops.file_size(*path);
                if (size && *size > kDiagnosticsFileLimit) {
                    // The cut copy replaces the file by a rename, so a failure half way
                    // leaves the whole history in place.
                    if (auto tail = read_file_tail(*path, kDiagnosticsTailBytes)) {
                        base::write_file_atomic(ops, *path, *tail);
                    }
                }
            }
        }
    }
    // Comes last because the event is moved away here, and the line for the file had to be built
    // from it first.
    push_recent_event(*guard, std::move(event));
}

void record_info_event(base::Guarded<DiagnosticsStore>& store, std::string_view category,
                       std::string_view message, nlohmann::json detail) {
    DiagnosticEvent event;
    event.ts = now_unix_ms();
    event.level = "info";
    event.category = std::string(category);
    event.message = std::string(message);
    event.detail = std::move(detail);
    record_diagnostic_event(store, std::move(event));
}

// Returns whole lines from the last max_bytes of the file. For "aaa\nbbb\nccc\n" and a limit of 6,
// the bytes read are "b\nccc\n" and the result is "ccc\n".
base::Result<std::string> read_file_tail(const fs::path& path, std::size_t max_bytes) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return base::fail(base::AppError::io(last_error()));
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // errno is saved before close, which may overwrite it.
        auto error = last_error();
        ::close(fd);
        return base::fail(base::AppError::io(error));
    }
    auto size = static_cast<std::uintmax_t>(st.st_size);
    bool longer = size > max_bytes;
    // The subtraction is unsigned and would wrap around for a file shorter than the limit, so such
    // a file is read from its start.
    off_t start = longer ? static_cast<off_t>(size - max_bytes) : 0;
    if (::lseek(fd, start, SEEK_SET) < 0) {
        auto error = last_error();
        ::close(fd);
        return base::fail(base::AppError::io(error));
    }
    std::string bytes;
    auto error = base::read_descriptor(fd, max_bytes, bytes);
    ::close(fd);
    if (error) return base::fail(base::AppError::io(error));
    if (bytes.size() > max_bytes) bytes.resize(max_bytes);
    std::string text = base::decode_utf8_lossy(bytes);
    // The cut can fall inside a line or a character, so everything up to the first line break
    // goes, even when the cut happens to fall on a line boundary. Text without a line break is
    // kept.
    if (longer) {
        auto newline = text.find('\n');
        if (newline != std::string::npos) text.erase(0, newline + 1);
    }
    return text;
}

// Lines that are blank or do not parse are skipped, so one damaged line costs only itself. An
// empty result means the end of the text.
std::optional<DiagnosticEvent> DiagnosticLineReader::next() {
    while (!rest_.empty()) {
        auto newline = rest_.find('\n');
        std::string_view line = rest_.substr(0, newline);
        // Moves on before the line is judged, so a skipped line cannot be read again. A last line
        // without a break empties the rest.
        rest_ = newline == std::string_view::npos ? std::string_view{} : rest_.substr(newline + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        line = trim_ascii_space(line);
        if (line.empty()) continue;
        if (auto event = event_from_json_text(line)) return std::move(*event);
    }
    return std::nullopt;
}

std::optional<DiagnosticEvent> parse_next_diagnostic_event(DiagnosticLineReader& reader) {
    return reader.next();
}

std::optional<std::size_t> hydrate_diagnostics_store(base::Guarded<DiagnosticsStore>& store) {
    set_launch_time_once(now_unix_ms());
    auto path = diagnostics_file_path();
    if (!path) return std::nullopt;
    return hydrate_diagnostics_store_from(store, *path);
}

// Replaces the queues instead of adding to them: events recorded before this call leave memory
// once the file yields at least one event.
std::optional<std::size_t> hydrate_diagnostics_store_from(base::Guarded<DiagnosticsStore>& store,
                                                          const fs::path& file) {
    auto guard = base::lock_or_recover(store);
    std::vector<DiagnosticEvent> events;
    {
        // The inner block frees the file lock before the refill, while the store stays locked
        // throughout.
        std::lock_guard file_lock(diagnostics_file_lock());
        if (auto text = read_file_tail(file, kDiagnosticsTailBytes)) {
            DiagnosticLineReader reader(*text);
            while (auto event = parse_next_diagnostic_event(reader))
                events.push_back(std::move(*event));
        }
    }
    // A missing, unreadable or empty file ends here with the queues untouched.
    if (events.empty()) return std::nullopt;
    clear_event_queue(guard->general_events);
    clear_event_queue(guard->pointer_events);
    clear_event_queue(guard->console_events);
    for (DiagnosticEvent& event : events) push_recent_event(*guard, std::move(event));
    // Taken from the store after the refill, not from the number of lines parsed.
    auto total = summarize_diagnostics(*guard).total;
    logging::info(logging::kDiagnostics, "Hydrated {} diagnostic events from disk", total);
    return static_cast<std::size_t>(total);
}

}  // namespace diagnostics
