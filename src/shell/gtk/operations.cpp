/*
 * Answers the built-in commands that a page can send to the shell. A table pairs each command name
 * with a function; that function reads its arguments from the JSON payload of the invoke, calls
 * the application or the calling window, and settles the responder with a value or an error.
 * Window functions go through an adapter that first finds the window by the label in the invoke.
 * Arguments are checked before anything is changed, so a rejected argument leaves the application
 * and the window as they were.
 */
#include "shell/gtk/operations.hpp"

#include <cmath>

#include <fmt/format.h>

#include "shell/gtk/gtk_app.hpp"

namespace shell::gtk {
namespace {

using Reply = ResponderPtr&;

// Builds the shared refusal text: for the command window.set_size and the key width it reads
// "window.set_size expects a number width".
tl::unexpected<base::AppError> wrong_argument(const Invoke& invoke, const char* kind,
                                              const char* key) {
    return base::fail(
        base::AppError::other(fmt::format("{} expects {} {}", invoke.command, kind, key)));
}

// The pointer refers into the invoke's own payload, so it is valid only while that payload lives
// unchanged. Null covers a payload that is not JSON, one that is not an object, and a missing key.
// A key whose value is JSON null still gives a pointer, which the typed readers below then refuse.
const Json* argument(const Invoke& invoke, const char* key) {
    const auto* json = std::get_if<Json>(&invoke.payload);
    if (json == nullptr || !json->is_object()) return nullptr;
    auto found = json->find(key);
    return found == json->end() ? nullptr : &*found;
}

// A number from a page: finite, or refused like a value of the wrong type.
Result<double> number_arg(const Invoke& invoke, const char* key) {
    const Json* value = argument(invoke, key);
    if (value == nullptr || !value->is_number() || !std::isfinite(value->get<double>())) {
        return wrong_argument(invoke, "a number", key);
    }
    return value->get<double>();
}

// Nothing is coerced: 1 or "true" is refused just as a missing key is.
Result<bool> bool_arg(const Invoke& invoke, const char* key) {
    const Json* value = argument(invoke, key);
    if (value == nullptr || !value->is_boolean()) return wrong_argument(invoke, "a boolean", key);
    return value->get<bool>();
}

Result<std::string> string_arg(const Invoke& invoke, const char* key) {
    const Json* value = argument(invoke, key);
    if (value == nullptr || !value->is_string()) return wrong_argument(invoke, "a string", key);
    return value->get<std::string>();
}

// The payload is optional: a missing one becomes JSON null, so an event can be emitted without
// data.
Json payload_arg(const Invoke& invoke) {
    const Json* value = argument(invoke, "payload");
    return value == nullptr ? Json(nullptr) : *value;
}

// Settles the responder from a result. A void result has no value to convert, so that case is
// chosen at compile time and answers null; any other type must be convertible to Json.
template <class T>
void reply(Reply responder, const Result<T>& result) {
    if (!result) {
        responder->reject(result.error());
    } else if constexpr (std::is_void_v<T>) {
        responder->resolve(nullptr);
    } else {
        responder->resolve(Json(*result));
    }
}

// An operation on the calling window.
template <void (*Run)(Window&, Invoke&, Reply)>
void on_window(GtkApp& app, Invoke& invoke, Reply responder) {
    // This shared pointer keeps the window object alive while the operation runs, even when that
    // operation closes it.
    auto window = app.get_window(invoke.window_label);
    if (!window) return responder->reject("the calling page is not a window of its own");
    Run(*window, invoke, responder);
}

void listen(GtkApp& app, Invoke& invoke, Reply responder) {
    auto event = string_arg(invoke, "event");
    if (!event) return responder->reject(event.error());
    // Must be read before add_listener, which would make the event look already present. If a page
    // listens to the same event twice, the second call finds it, added is false, and
    // on_listener_added is not called again.
    bool added = !app.has_listener(invoke.window_label, *event);
    app.add_listener(invoke.window_label, *event);
    responder->resolve(nullptr);
    // Runs after the reply, so the page's listen call is answered before the application reacts to
    // the new listener.
    if (added) app.on_listener_added(invoke.window_label, *event);
}

// Resolves without checking whether the event was being listened to, so a page may repeat the
// call.
void unlisten(GtkApp& app, Invoke& invoke, Reply responder) {
    auto event = string_arg(invoke, "event");
    if (!event) return responder->reject(event.error());
    app.remove_listener(invoke.window_label, *event);
    responder->resolve(nullptr);
}

void emit(GtkApp& app, Invoke& invoke, Reply responder) {
    auto event = string_arg(invoke, "event");
    if (!event) return responder->reject(event.error());
    reply(responder, app.emit(*event, payload_arg(invoke)));
}

// The target is checked before the event, so a call lacking both is told about the target.
void emit_to(GtkApp& app, Invoke& invoke, Reply responder) {
    auto target = string_arg(invoke, "target");
    if (!target) return responder->reject(target.error());
    auto event = string_arg(invoke, "event");
    if (!event) return responder->reject(event.error());
    reply(responder, app.emit_to(*target, *event, payload_arg(invoke)));
}

void version(GtkApp& app, Invoke&, Reply responder) {
    responder->resolve(app.context().identity.version);
}
void name(GtkApp& app, Invoke&, Reply responder) {
    responder->resolve(app.context().identity.product_name);
}
void identifier(GtkApp& app, Invoke&, Reply responder) {
    responder->resolve(app.context().identity.identifier);
}

void restart(GtkApp& app, Invoke&, Reply responder) {
    // Answered before the restart is requested, so the reply does not depend on what is still
    // running afterwards.
    responder->resolve(nullptr);
    app.restart();
}

void show(Window& window, Invoke&, Reply responder) {
    reply(responder, window.show());
}
void hide(Window& window, Invoke&, Reply responder) {
    reply(responder, window.hide());
}
void close(Window& window, Invoke&, Reply responder) {
    reply(responder, window.close());
}
void set_focus(Window& window, Invoke&, Reply responder) {
    reply(responder, window.set_focus());
}
void start_dragging(Window& window, Invoke& invoke, Reply responder) {
    std::optional<Position> from;
    // The start point is optional, but half of one is refused. With neither key, from stays empty
    // and the window gets no point; with only x = 5, the check is entered, x passes and the call
    // is rejected for y. An explicit null counts as present and is refused as not a number.
    if (argument(invoke, "x") != nullptr || argument(invoke, "y") != nullptr) {
        auto x = number_arg(invoke, "x");
        if (!x) return responder->reject(x.error());
        auto y = number_arg(invoke, "y");
        if (!y) return responder->reject(y.error());
        from = Position{*x, *y};
    }
    reply(responder, window.start_dragging(from));
}

void set_always_on_top(Window& window, Invoke& invoke, Reply responder) {
    auto value = bool_arg(invoke, "value");
    if (!value) return responder->reject(value.error());
    reply(responder, window.set_always_on_top(*value));
}

void set_ignore_cursor_events(Window& window, Invoke& invoke, Reply responder) {
    auto value = bool_arg(invoke, "value");
    if (!value) return responder->reject(value.error());
    reply(responder, window.set_ignore_cursor_events(*value));
}

// Both coordinates must be valid before the window is touched, so a bad y never leaves it moved
// along x alone.
void set_position(Window& window, Invoke& invoke, Reply responder) {
    auto x = number_arg(invoke, "x");
    if (!x) return responder->reject(x.error());
    auto y = number_arg(invoke, "y");
    if (!y) return responder->reject(y.error());
    reply(responder, window.set_position({*x, *y}));
}

void set_size(Window& window, Invoke& invoke, Reply responder) {
    auto width = number_arg(invoke, "width");
    if (!width) return responder->reject(width.error());
    auto height = number_arg(invoke, "height");
    if (!height) return responder->reject(height.error());
    reply(responder, window.set_size({*width, *height}));
}

void label(Window& window, Invoke&, Reply responder) {
    responder->resolve(window.label());
}
void scale_factor(Window& window, Invoke&, Reply responder) {
    reply(responder, window.scale_factor());
}
void is_visible(Window& window, Invoke&, Reply responder) {
    reply(responder, window.is_visible());
}
void is_focused(Window& window, Invoke&, Reply responder) {
    reply(responder, window.is_focused());
}

// Built by hand instead of through reply, so that the page gets an object with named x and y
// fields.
void outer_position(Window& window, Invoke&, Reply responder) {
    auto position = window.outer_position();
    if (!position) return responder->reject(position.error());
    responder->resolve(Json{{"x", position->x}, {"y", position->y}});
}

void inner_size(Window& window, Invoke&, Reply responder) {
    auto size = window.inner_size();
    if (!size) return responder->reject(size.error());
    responder->resolve(Json{{"width", size->width}, {"height", size->height}});
}

// The names are what pages send, so renaming one breaks its callers. Functions that take a Window
// need the on_window wrapper to match the signature the table stores; those that take the GtkApp
// are listed directly. A new operation becomes reachable by adding a row here.
constexpr BuiltinOperation kOperations[] = {
    {"app.version", version},
    {"app.name", name},
    {"app.identifier", identifier},
    {"event.listen", listen},
    {"event.unlisten", unlisten},
    {"event.emit", emit},
    {"event.emit_to", emit_to},
    {"process.restart", restart},
    {"window.show", on_window<show>},
    {"window.hide", on_window<hide>},
    {"window.close", on_window<close>},
    {"window.set_focus", on_window<set_focus>},
    {"window.start_dragging", on_window<start_dragging>},
    {"window.set_always_on_top", on_window<set_always_on_top>},
    {"window.set_ignore_cursor_events", on_window<set_ignore_cursor_events>},
    {"window.set_position", on_window<set_position>},
    {"window.set_size", on_window<set_size>},
    {"window.label", on_window<label>},
    {"window.scale_factor", on_window<scale_factor>},
    {"window.is_visible", on_window<is_visible>},
    {"window.is_focused", on_window<is_focused>},
    {"window.outer_position", on_window<outer_position>},
    {"window.inner_size", on_window<inner_size>},
};

}  // namespace

// The span views a table with static lifetime, so it can be kept for as long as the program runs.
std::span<const BuiltinOperation> builtin_operations() {
    return kOperations;
}

// Matches the whole name, case included, and gives null for an unknown one, so callers must check.
// A returned pointer refers into the static table and must not be freed.
const BuiltinOperation* find_builtin_operation(std::string_view name) {
    for (const auto& operation : kOperations) {
        if (operation.name == name) return &operation;
    }
    return nullptr;
}

}  // namespace shell::gtk
