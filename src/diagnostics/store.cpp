/*
 * Keeps recent diagnostic events in three bounded queues, counts them, and converts single events
 * to and from JSON. Text and ready JSON values are both brought to one value type and pass the
 * same checks in event_from_value. push_recent_event files an event by category and drops the
 * oldest of that queue, while the summaries and the time-ordered list only read. No function here
 * takes a lock, so a store used by several threads needs one around these calls.
 */
#include "diagnostics/store.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>

#include "base/json_reader.hpp"

namespace diagnostics {

std::uint64_t now_unix_ms() {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    // A clock set before 1970 gives a negative count, which the cast would turn into a huge
    // number.
    return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

// The detail key is left out when there is no detail, unlike the optional values of a snapshot,
// which are written as null.
nlohmann::ordered_json event_to_json(const DiagnosticEvent& event) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["ts"] = event.ts;
    out["level"] = event.level;
    out["category"] = event.category;
    out["message"] = event.message;
    // Built from the sorted value, so detail objects keep their keys in byte order.
    if (event.detail) out["detail"] = nlohmann::ordered_json::parse(event.detail->dump());
    return out;
}

// The line is put together by hand in a fixed key order, and dump() adds quotes and escapes to
// each string. A line break inside a message becomes \n, so an event stays on one line; the caller
// adds the final break. The strings must be valid UTF-8, as dump() throws otherwise.
std::string event_to_line(const DiagnosticEvent& event) {
    std::string line = "{\"ts\":" + std::to_string(event.ts);
    line += ",\"level\":" + nlohmann::json(event.level).dump();
    line += ",\"category\":" + nlohmann::json(event.category).dump();
    line += ",\"message\":" + nlohmann::json(event.message).dump();
    if (event.detail) line += ",\"detail\":" + event.detail->dump();
    line += "}";
    return line;
}

namespace {

using base::json::Value;
using Kind = base::json::Value::Kind;

base::Result<DiagnosticEvent> bad(const char* what) {
    return base::fail(base::AppError::other(what));
}

// Fields in order: ts, level, category, message, detail.
base::Result<void> set_field(DiagnosticEvent& event, std::size_t index, const Value& value) {
    if (index == 0) {
        // A negative number or a number given as a string is refused, not converted.
        if (value.kind != Kind::Unsigned) {
            return base::fail(base::AppError::other("ts must be a non-negative integer"));
        }
        event.ts = value.unsigned_value;
        return {};
    }
    if (index == 4) {
        // A null detail is the same as none, so it disappears when the event is written again.
        if (value.kind == Kind::Null) {
            event.detail.reset();
        } else {
            event.detail = base::json::to_nlohmann(value);
        }
        return {};
    }
    if (value.kind != Kind::String) {
        return base::fail(base::AppError::other("level, category and message must be strings"));
    }
    // Indexes 0 and 4 have returned above, which leaves 3 for the message.
    std::string& field = index == 1 ? event.level : index == 2 ? event.category : event.message;
    field = value.string;
    return {};
}

// Accepts an object or an array of the values in field order: [5,"warn","net","slow"] is an event
// without detail.
base::Result<DiagnosticEvent> event_from_value(const Value& value) {
    static constexpr std::string_view kKeys[] = {"ts", "level", "category", "message", "detail"};
    DiagnosticEvent event;
    bool seen[5] = {};
    if (value.kind == Kind::Object) {
        for (const auto& member : value.members) {
            std::size_t index = 0;
            while (index < 5 && kKeys[index] != member.key) ++index;
            // Unknown keys are skipped without looking at their values, so a sender may add
            // fields.
            if (index == 5) continue;
            // A repeated key is an error even if both values are equal; neither the first nor the
            // last wins.
            if (seen[index]) return bad("duplicate field");
            QUILLORA_TRY(set_field(event, index, member.value));
            seen[index] = true;
        }
    } else if (value.kind == Kind::Array) {
        // Must come before the loop: it keeps i within seen, and set_field would store a string at
        // index 5 as the message.
        if (value.items.size() > 5) return bad("too many elements");
        for (std::size_t i = 0; i < value.items.size(); ++i) {
            QUILLORA_TRY(set_field(event, i, value.items[i]));
            seen[i] = true;
        }
    } else {
        return bad("an event must be an object");
    }
    // Only the first four fields are required. An array of three elements passes the loop above
    // and fails here at index 3.
    for (std::size_t i = 0; i < 4; ++i) {
        if (!seen[i]) return bad("missing field");
    }
    return event;
}

}  // namespace

base::Result<DiagnosticEvent> event_from_json_text(std::string_view text) {
    // Text that does not parse gives the parser's error, before any field is checked.
    return event_from_value(QUILLORA_TRY(base::json::parse(text)));
}

base::Result<DiagnosticEvent> event_from_json(const nlohmann::json& value) {
    return event_from_value(base::json::from_nlohmann(value));
}

// Separate queues keep a flood of pointer or console events from pushing out the general ones. The
// category is read before the event is moved into its queue.
void push_recent_event(DiagnosticsStore& store, DiagnosticEvent event) {
    std::deque<DiagnosticEvent>* queue = &store.general_events;
    std::size_t bound = kGeneralEventsBound;
    if (event.category == "pointer") {
        queue = &store.pointer_events;
        bound = kPointerEventsBound;
    } else if (event.category == "console" || event.category == "runtime") {
        queue = &store.console_events;
        bound = kConsoleEventsBound;
    }
    // Adds first and trims afterwards: with a bound of 3, adding d to a, b, c leaves b, c, d.
    queue->push_back(std::move(event));
    while (queue->size() > bound) queue->pop_front();
}

void clear_event_queue(std::deque<DiagnosticEvent>& queue) {
    queue.clear();
}

std::size_t total_events(const DiagnosticsStore& store) {
    return store.general_events.size() + store.pointer_events.size() + store.console_events.size();
}

namespace {

// Level and category are counted independently, so an error in category "action" raises the total,
// errors and actions. The category counts exclude each other and add up to the total; console and
// runtime events land in "other".
void count_event(DiagnosticsSummary& summary, const DiagnosticEvent& event, std::uint64_t launch) {
    ++summary.total;
    if (event.level == "error") ++summary.errors;
    if (event.level == "warn") ++summary.warnings;
    if (event.category == "session") {
        ++summary.sessions;
    } else if (event.category == "action") {
        ++summary.actions;
    } else if (event.category == "pointer") {
        ++summary.pointers;
    } else {
        ++summary.other;
    }
    // An event stamped in the very millisecond of the launch counts as after it.
    if (event.ts >= launch) ++summary.since_launch;
}

}  // namespace

DiagnosticsSummary summarize_diagnostics(const DiagnosticsStore& store) {
    DiagnosticsSummary summary;
    // Read once, so that all three queues are measured against the same launch time.
    std::uint64_t launch = launch_time_ms();
    for (const auto* queue :
         {&store.general_events, &store.pointer_events, &store.console_events}) {
        for (const DiagnosticEvent& event : *queue) count_event(summary, event, launch);
    }
    return summary;
}

// The same counting for a plain list, with the launch time supplied by the caller.
DiagnosticsSummary summarize_events(std::span<const DiagnosticEvent> events,
                                    std::uint64_t launch_ms) {
    DiagnosticsSummary summary;
    for (const DiagnosticEvent& event : events) count_event(summary, event, launch_ms);
    return summary;
}

// Returns copies and leaves the queues as they are. General events at 5 and 9, a pointer event at
// 5 and a console event at 7 come out as general 5, pointer 5, console 7, general 9. Oldest first
// is also the order that reportable_events expects of its list.
std::vector<DiagnosticEvent> recent_events_by_time(const DiagnosticsStore& store) {
    std::vector<DiagnosticEvent> events;
    events.reserve(total_events(store));
    for (const auto* queue :
         {&store.general_events, &store.pointer_events, &store.console_events}) {
        events.insert(events.end(), queue->begin(), queue->end());
    }
    // Stable: events of the same millisecond keep the order of the queues.
    std::stable_sort(
        events.begin(), events.end(),
        [](const DiagnosticEvent& a, const DiagnosticEvent& b) { return a.ts < b.ts; });
    return events;
}

}  // namespace diagnostics
