#include "platform/x11/services_impl.hpp"

namespace platform::x11 {

tl::expected<Point, std::string> X11Pointer::position() {
    if (!connection_) return tl::unexpected(std::string("no X display"));
    Connection::Session session(*connection_);
    Window root_return = None;
    Window child = None;
    int root_x = 0;
    int root_y = 0;
    int x = 0;
    int y = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(session.display(), session.root(), &root_return, &child, &root_x, &root_y,
                       &x, &y, &mask)) {
        return tl::unexpected(std::string("the pointer is on another screen"));
    }
    return Point{root_x, root_y};
}

tl::expected<void, std::string> X11Pointer::warp(Point to) {
    if (!connection_) return tl::unexpected(std::string("no X display"));
    Connection::Session session(*connection_);
    XWarpPointer(session.display(), None, session.root(), 0, 0, 0, 0, to.x, to.y);
    if (int code = session.sync_errors())
        return tl::unexpected(x_error_text(session.display(), code));
    return {};
}

}  // namespace platform::x11
