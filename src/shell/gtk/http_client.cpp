/*
 * Performs a blocking HTTP GET and hands the response back as a stream that the caller reads piece
 * by piece. The client builds the message and session, sends the request, and passes both, with
 * the open body, to a stream object that owns them until it is destroyed. Status, length and
 * headers are read from the message, so they are available before any of the body has been read.
 */
#include "shell/gtk/http_client.hpp"

#include <fmt/format.h>
#include <libsoup/soup.h>

namespace shell::gtk {
namespace {

constexpr guint kTimeoutSeconds = 30;

// Takes ownership of the error: the text is copied before the error is freed, and the caller's
// pointer must not be used afterwards. A null error gives "unknown error".
std::string take_message(GError* error) {
    std::string text = error != nullptr ? error->message : "unknown error";
    g_clear_error(&error);
    return text;
}

class SoupStream final : public HttpStream {
  public:
    SoupStream(SoupSession* session, SoupMessage* message, GInputStream* body)
        : session_(session), message_(message), body_(body) {}
    ~SoupStream() override {
        if (body_ != nullptr) {
            g_input_stream_close(body_, nullptr, nullptr);
            g_object_unref(body_);
        }
        g_object_unref(message_);
        g_object_unref(session_);
    }

    unsigned status() const override { return soup_message_get_status(message_); }

    // Empty when the server declared no length, as with a chunked response, so an unknown size
    // stays distinct from a declared size of 0.
    std::optional<std::uint64_t> content_length() const override {
        auto* headers = soup_message_get_response_headers(message_);
        if (soup_message_headers_get_encoding(headers) != SOUP_ENCODING_CONTENT_LENGTH) {
            return std::nullopt;
        }
        return static_cast<std::uint64_t>(soup_message_headers_get_content_length(headers));
    }

    std::string header(std::string_view name) const override {
        const char* value = soup_message_headers_get_one(
            soup_message_get_response_headers(message_), std::string(name).c_str());
        return value != nullptr ? value : "";
    }

    // Blocks until some bytes arrive and may fill only part of the buffer. A result of 0 for a
    // non-empty buffer means the body has ended.
    Result<std::size_t> read(std::span<std::uint8_t> buffer) override {
        GError* error = nullptr;
        gssize got = g_input_stream_read(body_, buffer.data(), buffer.size(), nullptr, &error);
        if (got < 0) {
            return base::fail(base::AppError::other(
                fmt::format("Update download failed: {}", take_message(error))));
        }
        return static_cast<std::size_t>(got);
    }

  private:
    SoupSession* session_;
    SoupMessage* message_;
    GInputStream* body_;
};

class SoupClient final : public HttpClient {
  public:
    Result<std::unique_ptr<HttpStream>> get(const std::string& url,
                                            std::string_view accept) override {
        SoupMessage* message = soup_message_new("GET", url.c_str());
        if (message == nullptr) {
            return base::fail(base::AppError::other(fmt::format("Malformed address: {}", url)));
        }
        soup_message_add_flags(message, SOUP_MESSAGE_NO_REDIRECT);
        auto* headers = soup_message_get_request_headers(message);
        soup_message_headers_replace(headers, "Accept", std::string(accept).c_str());
        soup_message_headers_replace(headers, "Cache-Control", "no-cache");
        SoupSession* session = soup_session_new_with_options(
            "timeout", kTimeoutSeconds, "idle-timeout", kTimeoutSeconds, "user-agent",
            "Quillora-Updater", nullptr);
        // The bytes as the server sends them: a decoded body would not be the signed file.
        soup_session_remove_feature_by_type(session, SOUP_TYPE_CONTENT_DECODER);
        GError* error = nullptr;
        // Null only when no response could be had. An HTTP error such as 404 still yields a body,
        // so callers must check status().
        GInputStream* body = soup_session_send(session, message, nullptr, &error);
        if (body == nullptr) {
            g_object_unref(message);
            g_object_unref(session);
            return base::fail(base::AppError::other(
                fmt::format("Failed to reach {}: {}", url, take_message(error))));
        }
        // The stream takes over all three references, so nothing is released here.
        return std::make_unique<SoupStream>(session, message, body);
    }
};

}  // namespace

std::shared_ptr<HttpClient> make_http_client() {
    return std::make_shared<SoupClient>();
}

}  // namespace shell::gtk
