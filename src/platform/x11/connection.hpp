#pragma once

// The platform layer's own connection to the X server, shared by its services
// and serialised by one mutex, so that any thread may call them. Errors on this
// connection are values for the caller, never the process's fatal handler.

#include <X11/Xlib.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/geometry.hpp"

namespace platform::x11 {

class Connection {
  public:
    // None when the display cannot be opened.
    static std::shared_ptr<Connection> open();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Held for the whole of one request sequence.
    class Session {
      public:
        explicit Session(Connection& connection);
        // Waits for the server, so that no error of this session reaches the next.
        ~Session();
        Session(const Session&) = delete;
        Session& operator=(const Session&) = delete;
        Display* display() const { return connection_.display_; }
        Window root() const { return connection_.root_; }
        Atom atom(const char* name) const;
        // Waits for the server and reports whether any request since the last
        // call failed (the first error code, 0 for none).
        int sync_errors();

        std::optional<std::vector<unsigned long>> cardinals(Window window, const char* property,
                                                            Atom type) const;
        bool set_cardinal(Window window, const char* property, unsigned long value);
        bool client_message(Window window, const char* type, const long (&data)[5]);
        // The pointer on the root window; none when it is on another screen.
        std::optional<Point> pointer() const;

      private:
        Connection& connection_;
        std::lock_guard<std::mutex> lock_;
    };

  private:
    explicit Connection(Display* display);
    friend int record_error(Display*, XErrorEvent*);

    std::mutex mutex_;
    Display* display_;
    Window root_;
    int first_error_ = 0;
};

// The server's text for an error code.
std::string x_error_text(Display* display, int code);

}  // namespace platform::x11
