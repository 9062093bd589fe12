#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/file_ops.hpp"
#include "base/lock.hpp"
#include "base/result.hpp"

namespace shell {
class App;
}

namespace diagnostics {

struct DiagnosticEvent {
    std::uint64_t ts = 0;
    std::string level;
    std::string category;
    std::string message;
    // Objects inside keep their keys sorted, so the written detail is in byte order.
    std::optional<nlohmann::json> detail;

    bool operator==(const DiagnosticEvent&) const = default;
};

inline constexpr std::size_t kGeneralEventsBound = 300;
inline constexpr std::size_t kPointerEventsBound = 50;
inline constexpr std::size_t kConsoleEventsBound = 40;

// Recent events in memory, oldest first.
struct DiagnosticsStore {
    std::deque<DiagnosticEvent> general_events;
    std::deque<DiagnosticEvent> pointer_events;
    std::deque<DiagnosticEvent> console_events;
};

struct DiagnosticsSummary {
    std::uint64_t total = 0;
    std::uint64_t errors = 0;
    std::uint64_t warnings = 0;
    std::uint64_t sessions = 0;
    std::uint64_t actions = 0;
    std::uint64_t pointers = 0;
    std::uint64_t other = 0;
    std::uint64_t since_launch = 0;
};

inline constexpr std::uintmax_t kDiagnosticsFileLimit = 2 * 1024 * 1024;
inline constexpr std::size_t kDiagnosticsTailBytes = 512 * 1024;
inline constexpr std::string_view kDiagnosticsFileName = "diagnostics.jsonl";

// Wall clock in whole milliseconds since 1970; 0 before that.
std::uint64_t now_unix_ms();

// --- the event record --------------------------------------------------------
// Compact written form: ts, level, category, message, then detail when present.
std::string event_to_line(const DiagnosticEvent& event);
nlohmann::ordered_json event_to_json(const DiagnosticEvent& event);
// Read form: an object (duplicate keys refused) or an array of the same values in order.
base::Result<DiagnosticEvent> event_from_json_text(std::string_view text);
base::Result<DiagnosticEvent> event_from_json(const nlohmann::json& value);

// --- the store -----------------------------------------------------------------
void push_recent_event(DiagnosticsStore& store, DiagnosticEvent event);
void clear_event_queue(std::deque<DiagnosticEvent>& queue);
std::size_t total_events(const DiagnosticsStore& store);
DiagnosticsSummary summarize_diagnostics(const DiagnosticsStore& store);
DiagnosticsSummary summarize_events(std::span<const DiagnosticEvent> events,
                                    std::uint64_t launch_ms);
// Every queued event in one list ordered by time, the queues' order kept for equal times.
std::vector<DiagnosticEvent> recent_events_by_time(const DiagnosticsStore& store);

// --- process-wide values ---------------------------------------------------------
// Set once during start-up; until then events are kept in memory only.
void set_diagnostics_file_path(std::filesystem::path path);
std::optional<std::filesystem::path> diagnostics_file_path();
std::uint64_t launch_time_ms();
std::mutex& diagnostics_file_lock();

// --- recording ---------------------------------------------------------------------
// File first, then memory, with the store lock held throughout. Never fails the caller.
void record_diagnostic_event(base::Guarded<DiagnosticsStore>& store, DiagnosticEvent event,
                             base::FileOps& ops = base::real_file_ops());
// The same against an explicit event file (none: memory only).
void record_diagnostic_event_at(base::Guarded<DiagnosticsStore>& store, DiagnosticEvent event,
                                const std::optional<std::filesystem::path>& file,
                                base::FileOps& ops = base::real_file_ops());
void record_info_event(base::Guarded<DiagnosticsStore>& store, std::string_view category,
                       std::string_view message, nlohmann::json detail = nlohmann::json::object());

// --- the folder -------------------------------------------------------------------
// `logs` in the portable data folder, else logs/logs in the identifier's folder under
// the XDG state home; created with its parents.
base::Result<std::filesystem::path> resolve_diagnostics_dir(
    const std::optional<std::filesystem::path>& portable_root,
    const std::optional<std::filesystem::path>& state_home, std::string_view identifier);
base::Result<std::filesystem::path> resolve_diagnostics_dir(const shell::App& app);

// --- the file ------------------------------------------------------------------------
// The last max_bytes of a file as UTF-8 (invalid sequences replaced), starting after the
// first line break when the file was longer.
base::Result<std::string> read_file_tail(const std::filesystem::path& path, std::size_t max_bytes);

// Reads events line by line out of a text; bad lines are skipped.
class DiagnosticLineReader {
  public:
    explicit DiagnosticLineReader(std::string_view text) : rest_(text) {}
    std::optional<DiagnosticEvent> next();

  private:
    std::string_view rest_;
};
std::optional<DiagnosticEvent> parse_next_diagnostic_event(DiagnosticLineReader& reader);

// Start-up read-back of the file's tail into the queues; returns the total afterwards
// when events were read, none otherwise.
std::optional<std::size_t> hydrate_diagnostics_store(base::Guarded<DiagnosticsStore>& store);
std::optional<std::size_t> hydrate_diagnostics_store_from(base::Guarded<DiagnosticsStore>& store,
                                                          const std::filesystem::path& file);

}  // namespace diagnostics
