/*
 * Reads and moves the mouse pointer, each call in a session of its own on the shared connection.
 */
#include "platform/x11/services_impl.hpp"

namespace platform::x11 {

base::Result<Point> X11Pointer::position() {
    if (!connection_) return base::fail(base::AppError::other("no X display"));
    Connection::Session session(*connection_);
    auto at = session.pointer();
    if (!at) return base::fail(base::AppError::other("the pointer is on another screen"));
    return *at;
}

base::Result<void> X11Pointer::warp(Point to) {
    if (!connection_) return base::fail(base::AppError::other("no X display"));
    Connection::Session session(*connection_);
    // With no source window the move is unconditional, and the target counts from the root
    // window's origin.
    XWarpPointer(session.display(), None, session.root(), 0, 0, 0, 0, to.x, to.y);
    // The warp itself returns nothing useful, so a refusal shows only here.
    if (int code = session.sync_errors())
        return base::fail(base::AppError::other(x_error_text(session.display(), code)));
    return {};
}

}  // namespace platform::x11
