/*
 * Carries answers and shell calls between a page and the program: it reads the headers and body of
 * a WebKit scheme request, runs built-in operations and writes the result back as a response with
 * a status. A command replies through a responder, which may be used from another thread but
 * finishes the request on the main thread through finish_request. run_builtin_operation checks the
 * arguments of an operation before it acts. The listener map it edits is guarded by the mutex
 * passed along with it.
 */
#include "shell/gtk/bridge.hpp"

#include <array>
#include <atomic>

#include <fmt/format.h>
#include <libsoup/soup.h>

#include "shell/gtk/gtk_app.hpp"

namespace shell::gtk {
namespace {

// Holds one reference on the request from construction until the answer is sent. replied_ settles
// which reply counts: the first exchange that sees false sends, and later replies are dropped.
class SchemeResponder final : public Responder {
  public:
    // The scheme callback may return before the command replies, so the request needs a reference
    // of its own.
    SchemeResponder(GtkApp& app, WebKitURISchemeRequest* request) : app_(app), request_(request) {
        g_object_ref(request_);
    }
    // When the last pointer goes without a reply, the page gets a 500; its call would otherwise
    // stay open.
    ~SchemeResponder() override {
        if (!replied_.exchange(true)) {
            send(UriResponse{500,
                             {{"Content-Type", "text/plain; charset=utf-8"}},
                             text_bytes("the command ended without a reply")});
        }
    }
    // Invalid UTF-8 in a string is replaced, because the default handler of dump would throw
    // instead.
    void resolve(Json value) override {
        if (replied_.exchange(true)) return;
        std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
        send(UriResponse{200, {{"Content-Type", "application/json"}}, text_bytes(text)});
    }
    // The text goes out as it is, so the caller must pass valid JSON.
    void resolve_json_text(std::string text) override {
        if (replied_.exchange(true)) return;
        send(UriResponse{200, {{"Content-Type", "application/json"}}, text_bytes(text)});
    }
    void resolve_bytes(Bytes bytes) override {
        if (replied_.exchange(true)) return;
        send(UriResponse{200, {{"Content-Type", "application/octet-stream"}}, std::move(bytes)});
    }
    void reject(std::string text) override {
        if (replied_.exchange(true)) return;
        send(UriResponse{400, {{"Content-Type", "text/plain; charset=utf-8"}}, text_bytes(text)});
    }

  private:
    static Bytes text_bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

    void send(UriResponse response) {
        WebKitURISchemeRequest* request = request_;
        request_ = nullptr;
        // The task takes the request and the response but not this: when it is queued, it may run
        // after the responder has been destroyed, and the destructor itself calls send.
        auto finish = [request, response = std::move(response)]() mutable {
            finish_request(request, std::move(response));
            g_object_unref(request);
        };
        if (app_.is_main_thread()) {
            finish();
        } else {
            app_.run_on_main(std::move(finish));
        }
    }

    GtkApp& app_;
    WebKitURISchemeRequest* request_;
    std::atomic<bool> replied_{false};
};

void free_bytes(gpointer data) {
    delete static_cast<Bytes*>(data);
}

// Fails for a payload that is not JSON, a non-object, a missing key and a value of another type.
// Integers count as numbers, so {"x": 10} gives 10.0, while {"x": "10"} is refused.
Result<double> number_arg(const Invoke& invoke, const char* key) {
    const auto* json = std::get_if<Json>(&invoke.payload);
    if (json == nullptr || !json->is_object() || !json->contains(key) ||
        !(*json)[key].is_number()) {
        return base::fail(
            base::AppError::other(fmt::format("{} expects a number {}", invoke.command, key)));
    }
    return (*json)[key].get<double>();
}

// Takes only true and false; 0 and 1 are numbers in JSON and are refused.
Result<bool> bool_arg(const Invoke& invoke, const char* key) {
    const auto* json = std::get_if<Json>(&invoke.payload);
    if (json == nullptr || !json->is_object() || !json->contains(key) ||
        !(*json)[key].is_boolean()) {
        return base::fail(
            base::AppError::other(fmt::format("{} expects a boolean {}", invoke.command, key)));
    }
    return (*json)[key].get<bool>();
}

Result<std::string> string_arg(const Invoke& invoke, const char* key) {
    const auto* json = std::get_if<Json>(&invoke.payload);
    if (json == nullptr || !json->is_object() || !json->contains(key) ||
        !(*json)[key].is_string()) {
        return base::fail(
            base::AppError::other(fmt::format("{} expects a string {}", invoke.command, key)));
    }
    return (*json)[key].get<std::string>();
}

// An event may come without a payload; JSON null is then sent in its place and the call is not
// refused.
Json payload_arg(const Invoke& invoke) {
    const auto* json = std::get_if<Json>(&invoke.payload);
    if (json == nullptr || !json->is_object() || !json->contains("payload")) return nullptr;
    return (*json)["payload"];
}

// Turns the result of a call into one reply. Result<void> has no value to read, so its branch
// sends JSON null, and the constexpr test keeps the last branch from being compiled for it.
template <class T>
void reply(ResponderPtr& responder, const Result<T>& result) {
    if (!result) {
        responder->reject(result.error());
    } else if constexpr (std::is_void_v<T>) {
        responder->resolve(nullptr);
    } else {
        responder->resolve(Json(*result));
    }
}

}  // namespace

// The body moves to the heap because WebKit may read the stream after this function has returned.
// The GBytes owns it from then on and calls free_bytes when its last reference goes.
void finish_request(WebKitURISchemeRequest* request, UriResponse response) {
    auto* body = new Bytes(std::move(response.body));
    GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(), free_bytes, body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* answer =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_status(answer, static_cast<guint>(response.status), nullptr);
    // The response takes over these headers, so they are not released below with the other
    // objects.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : response.headers) {
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    // Content-Type travels among the headers: setting them drops a type set before.
    webkit_uri_scheme_response_set_http_headers(answer, headers);
    webkit_uri_scheme_request_finish_with_response(request, answer);
    // These calls drop only the references made here; WebKit holds its own for as long as it still
    // reads the answer.
    g_object_unref(answer);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

// Header names ignore case, so keys are lowered to one spelling for lookup. The map holds one
// value per name and the last one wins: "Accept: a" followed by "accept: b" leaves "accept" with
// "b".
std::map<std::string, std::string> request_headers(WebKitURISchemeRequest* request) {
    std::map<std::string, std::string> out;
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    if (headers == nullptr) return out;
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, headers);
    const char* name = nullptr;
    const char* value = nullptr;
    while (soup_message_headers_iter_next(&iter, &name, &value)) {
        std::string key(name);
        for (auto& c : key) c = static_cast<char>(g_ascii_tolower(c));
        out[key] = value;
    }
    return out;
}

// Reads up to 262144 bytes at a time, and each read blocks the calling thread. A request without a
// body gives empty bytes, not an error. Every way out after that check releases the stream.
Result<Bytes> read_request_body(WebKitURISchemeRequest* request, std::size_t cap) {
    GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
    Bytes body;
    if (stream == nullptr) return body;
    std::array<std::uint8_t, 256 * 1024> chunk{};
    while (true) {
        GError* error = nullptr;
        gssize read = g_input_stream_read(stream, chunk.data(), chunk.size(), nullptr, &error);
        if (read < 0) {
            std::string text = error ? error->message : "read failed";
            if (error) g_error_free(error);
            g_object_unref(stream);
            return base::fail(base::AppError::other("Failed to read the request body: " + text));
        }
        if (read == 0) break;
        // The size is tested before the chunk is added, so body never grows beyond cap. With a cap
        // of 300000, reads of 262144 and 37856 bytes just fit, and one more byte fails.
        if (body.size() + static_cast<std::size_t>(read) > cap) {
            g_object_unref(stream);
            return base::fail(base::AppError::other(
                fmt::format("Request body is larger than the limit of {} bytes", cap)));
        }
        body.insert(body.end(), chunk.data(), chunk.data() + read);
    }
    g_object_unref(stream);
    return body;
}

ResponderPtr make_responder(GtkApp& app, WebKitURISchemeRequest* request) {
    return std::make_shared<SchemeResponder>(app, request);
}

// Event, app and process operations come first because they need no window; those after the lookup
// act on the calling window. The label comes from the invoke and not from the page's arguments, so
// listening and unlistening change only the caller's own entry.
void run_builtin_operation(GtkApp& app, const std::string& operation, Invoke& invoke,
                           ResponderPtr responder, ListenerMap& listeners, std::mutex& mutex) {
    const std::string& label = invoke.window_label;
    if (operation == "event.listen" || operation == "event.unlisten") {
        auto event = string_arg(invoke, "event");
        if (!event) return responder->reject(event.error());
        std::lock_guard lock(mutex);
        if (operation == "event.listen") {
            listeners[label].insert(*event);
        } else if (auto found = listeners.find(label); found != listeners.end()) {
            // Removing an event that was never added is no error, and find avoids creating an
            // empty entry for the label.
            found->second.erase(*event);
        }
        return responder->resolve(nullptr);
    }
    if (operation == "event.emit") {
        auto event = string_arg(invoke, "event");
        if (!event) return responder->reject(event.error());
        return reply(responder, app.emit(*event, payload_arg(invoke)));
    }
    if (operation == "event.emit_to") {
        auto target = string_arg(invoke, "target");
        auto event = string_arg(invoke, "event");
        if (!target) return responder->reject(target.error());
        if (!event) return responder->reject(event.error());
        return reply(responder, app.emit_to(*target, *event, payload_arg(invoke)));
    }
    if (operation == "app.version") return responder->resolve(app.context().identity.version);
    if (operation == "app.name") return responder->resolve(app.context().identity.product_name);
    if (operation == "app.identifier") return responder->resolve(app.context().identity.identifier);
    if (operation == "process.restart") {
        // The reply goes first, because a successful restart replaces the process and nothing
        // queued behind it would run.
        responder->resolve(nullptr);
        app.restart();
        return;
    }
    if (operation == "process.exit") {
        // On the main thread exit runs its handlers and stops the loop before it returns, so the
        // reply has to be sent ahead of it.
        responder->resolve(nullptr);
        app.exit(0);
        return;
    }

    // From here on window is not null; a call whose label matches no open window ends here.
    auto window = app.get_window(label);
    if (!window) return responder->reject("the calling page is not a window of its own");
    if (operation == "window.show") return reply(responder, window->show());
    if (operation == "window.hide") return reply(responder, window->hide());
    if (operation == "window.close") return reply(responder, window->close());
    if (operation == "window.set_focus") return reply(responder, window->set_focus());
    if (operation == "window.start_dragging") return reply(responder, window->start_dragging());
    if (operation == "window.set_always_on_top" || operation == "window.set_ignore_cursor_events") {
        auto value = bool_arg(invoke, "value");
        if (!value) return responder->reject(value.error());
        return reply(responder, operation == "window.set_always_on_top"
                                    ? window->set_always_on_top(*value)
                                    : window->set_ignore_cursor_events(*value));
    }
    if (operation == "window.set_position") {
        auto x = number_arg(invoke, "x");
        auto y = number_arg(invoke, "y");
        // Both numbers are read before the window moves, so a bad y leaves x unapplied too. When
        // both are wrong, the error for x is reported.
        if (!x || !y) return responder->reject(!x ? x.error() : y.error());
        return reply(responder, window->set_position({*x, *y}));
    }
    if (operation == "window.set_size") {
        auto width = number_arg(invoke, "width");
        auto height = number_arg(invoke, "height");
        if (!width || !height) return responder->reject(!width ? width.error() : height.error());
        return reply(responder, window->set_size({*width, *height}));
    }
    if (operation == "window.set_title") {
        auto title = string_arg(invoke, "title");
        if (!title) return responder->reject(title.error());
        return reply(responder, window->set_title(*title));
    }
    if (operation == "window.scale_factor") return reply(responder, window->scale_factor());
    if (operation == "window.is_visible") return reply(responder, window->is_visible());
    if (operation == "window.is_focused") return reply(responder, window->is_focused());
    if (operation == "window.outer_position") {
        // The two fields are written out by name here, so the page receives an object such as
        // {"x": 10, "y": 20}.
        auto position = window->outer_position();
        if (!position) return responder->reject(position.error());
        return responder->resolve(Json{{"x", position->x}, {"y", position->y}});
    }
    if (operation == "window.inner_size") {
        auto size = window->inner_size();
        if (!size) return responder->reject(size.error());
        return responder->resolve(Json{{"width", size->width}, {"height", size->height}});
    }
    // A name that matched no branch still gets an answer, with the name in it.
    responder->reject(fmt::format("shell operation {} is not available", operation));
}

}  // namespace shell::gtk
