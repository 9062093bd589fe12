/*
 * Turns protocol errors on one private X connection into return values and lets threads take turns
 * on it. A Session holds the connection's mutex while it lives, so one request sequence finishes
 * before the next begins. Errors come back asynchronously: record_error stores the first code in
 * first_error_, and sync_errors waits for the server, then hands that code over and resets it. The
 * error handler has no context argument, so it finds the connection through two globals that open
 * sets and the destructor clears.
 */
#include "platform/x11/connection.hpp"

#include <X11/Xatom.h>

#include <atomic>

namespace platform::x11 {
namespace {

std::atomic<Connection*> g_connection{nullptr};
std::atomic<Display*> g_display{nullptr};
XErrorHandler g_previous = nullptr;

}  // namespace

// Errors of our own connection are recorded for the session that made them;
// any other display's go on to whoever handled them before us.
int record_error(Display* display, XErrorEvent* event) {
    if (display == g_display.load()) {
        Connection* connection = g_connection.load();
        // Later errors are often consequences of the first, so only that one is kept: codes 3 then
        // 8 leave 3 until the next reset.
        if (connection && connection->first_error_ == 0)
            connection->first_error_ = event->error_code;
        return 0;
    }
    return g_previous ? g_previous(display, event) : 0;
}

std::shared_ptr<Connection> Connection::open() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return nullptr;
    std::shared_ptr<Connection> connection(new Connection(display));
    g_display.store(display);
    g_connection.store(connection.get());
    // Installed before the toolkit opens its display, so its handler passes
    // errors of displays it does not own on to this one.
    g_previous = XSetErrorHandler(record_error);
    return connection;
}

Connection::Connection(Display* display) : display_(display), root_(DefaultRootWindow(display)) {}

Connection::~Connection() {
    // Cleared before closing, so an error that XCloseDisplay still reads goes to g_previous and
    // not into this object.
    g_connection.store(nullptr);
    g_display.store(nullptr);
    XCloseDisplay(display_);
}

Connection::Session::Session(Connection& connection)
    : connection_(connection), lock_(connection.mutex_) {}

Connection::Session::~Session() {
    // This body runs before lock_ is destroyed, so the wait and the reset still happen under the
    // mutex.
    XSync(connection_.display_, False);
    connection_.first_error_ = 0;
}

Atom Connection::Session::atom(const char* name) const {
    return XInternAtom(connection_.display_, name, False);
}

int Connection::Session::sync_errors() {
    XSync(connection_.display_, False);
    int code = connection_.first_error_;
    connection_.first_error_ = 0;
    return code;
}

std::optional<std::vector<unsigned long>> Connection::Session::cardinals(Window window,
                                                                         const char* property,
                                                                         Atom type) const {
    Atom actual_type = None;
    int actual_format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // The length counts 32-bit units, so at most 4096 values come back.
    int status = XGetWindowProperty(connection_.display_, window, atom(property), 0, 4096, False,
                                    type, &actual_type, &actual_format, &count, &after, &data);
    // A missing property reports type None, and a property of another type reports its own; both
    // give nullopt. A property that exists but is empty gives an empty vector.
    if (status != Success || actual_type != type || actual_format != 32 || data == nullptr) {
        if (data) XFree(data);
        return std::nullopt;
    }
    // Format-32 data arrives as longs, whatever the width of long.
    auto* values = reinterpret_cast<unsigned long*>(data);
    std::vector<unsigned long> out(values, values + count);
    XFree(data);
    return out;
}

bool Connection::Session::set_cardinal(Window window, const char* property, unsigned long value) {
    // Xlib reads format-32 items as longs, so the address of an unsigned long fits; 32 bits of it
    // are sent.
    XChangeProperty(connection_.display_, window, atom(property), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&value), 1);
    return sync_errors() == 0;
}

std::optional<Point> Connection::Session::pointer() const {
    Window root_return = None;
    Window child = None;
    int root_x = 0;
    int root_y = 0;
    int x = 0;
    int y = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(display(), root(), &root_return, &child, &root_x, &root_y, &x, &y, &mask))
        return std::nullopt;
    return Point{root_x, root_y};
}

bool Connection::Session::client_message(Window window, const char* type, const long (&data)[5]) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = atom(type);
    event.xclient.format = 32;
    for (int i = 0; i < 5; ++i) event.xclient.data.l[i] = data[i];
    // Sent to the root with the substructure masks, which is how a window manager receives
    // requests about the window named in the event.
    XSendEvent(connection_.display_, connection_.root_, False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    return sync_errors() == 0;
}

std::string x_error_text(Display* display, int code) {
    char text[256] = {};
    XGetErrorText(display, code, text, sizeof text);
    return text;
}

}  // namespace platform::x11
