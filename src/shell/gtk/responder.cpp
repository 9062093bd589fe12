/*
 * Answers page requests with a status, headers and a body held in memory. Each responder keeps one
 * reference to its request and an atomic flag: the first reply sets the flag and goes to send,
 * which passes the reference to a closure that runs on the main thread. Later replies return
 * without effect, and a responder destroyed before any reply answers 500 itself. finish_request
 * does the WebKit work and needs no responder.
 */
#include "shell/gtk/responder.hpp"

#include <atomic>

#include <libsoup/soup.h>

#include "shell/gtk/gtk_app.hpp"

namespace shell::gtk {
namespace {

void free_bytes(gpointer data) {
    delete static_cast<Bytes*>(data);
}

Bytes text_bytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

class SchemeResponder final : public Responder {
  public:
    // The reference keeps the request alive after the scheme handler returns, since a reply may
    // come later and from another thread.
    SchemeResponder(GtkApp& app, WebKitURISchemeRequest* request) : app_(app), request_(request) {
        g_object_ref(request_);
    }
    ~SchemeResponder() override {
        if (!replied_.exchange(true)) {
            send(UriResponse{500,
                             {{"Content-Type", "text/plain; charset=utf-8"}},
                             text_bytes("the command ended without a reply")});
        }
    }
    void resolve(Json value) override {
        // exchange hands back the old value, so of two threads replying at once just one sees
        // false and goes on to send.
        if (replied_.exchange(true)) return;
        // Bytes that are not valid UTF-8 are replaced instead of raising an exception, which at
        // this point would leave the flag set and the page without an answer.
        std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
        send(UriResponse{200, {{"Content-Type", "application/json"}}, text_bytes(text)});
    }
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
    void send(UriResponse response) {
        WebKitURISchemeRequest* request = request_;
        // The reference now belongs to the closure, which drops it after finishing. The closure
        // captures no this, so it may run after the responder is gone.
        request_ = nullptr;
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

}  // namespace

void finish_request(WebKitURISchemeRequest* request, UriResponse response) {
    // The GBytes reads this heap object in place. free_bytes deletes it when the last reference
    // goes, which may be after this function returns, because the stream holds one too.
    auto* body = new Bytes(std::move(response.body));
    GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(), free_bytes, body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* answer =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_status(answer, static_cast<guint>(response.status), nullptr);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : response.headers) {
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    // Content-Type travels among the headers: setting them drops a type set before.
    webkit_uri_scheme_response_set_http_headers(answer, headers);
    webkit_uri_scheme_request_finish_with_response(request, answer);
    g_object_unref(answer);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

ResponderPtr make_responder(GtkApp& app, WebKitURISchemeRequest* request) {
    return std::make_shared<SchemeResponder>(app, request);
}

}  // namespace shell::gtk
