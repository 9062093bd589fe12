/*
 * Fences the pointer into a rectangle with four XFixes barriers, one along each edge. confine()
 * replaces any earlier fence and release() takes it down, as does the destructor. The barrier ids
 * in barriers_ are the shared state, and both methods touch them only with a Session open. X
 * requests report errors late, so each batch ends with sync_errors().
 */
#include <X11/extensions/Xfixes.h>

#include <algorithm>

#include "platform/x11/services_impl.hpp"

namespace platform::x11 {
namespace {

void destroy_all(Display* display, std::vector<unsigned long>& barriers) {
    for (auto barrier : barriers) XFixesDestroyPointerBarrier(display, barrier);
    barriers.clear();
}

}  // namespace

X11Confinement::~X11Confinement() {
    release();
}

base::Result<void> X11Confinement::confine(const Rect& area) {
    if (!connection_) return base::fail(base::AppError::other("no X display"));
    // Also guarantees the clamps below a valid range, with left no greater than right - 1.
    if (area.width <= 0 || area.height <= 0)
        return base::fail(base::AppError::other("empty rectangle"));
    Connection::Session session(*connection_);
    Display* display = session.display();
    int event_base = 0;
    int error_base = 0;
    int major = 0;
    int minor = 0;
    // Pointer barriers came with XFixes 5, so an older version is refused before any request is
    // sent.
    if (!XFixesQueryExtension(display, &event_base, &error_base) ||
        !XFixesQueryVersion(display, &major, &minor) || major < 5) {
        return base::fail(base::AppError::other("the X server has no pointer barriers"));
    }
    // The old fence goes first, so if the new one fails the pointer is left free.
    destroy_all(display, barriers_);

    int left = area.left;
    int top = area.top;
    int right = static_cast<int>(area.right());
    int bottom = static_cast<int>(area.bottom());
    // Each edge lets the pointer in and never out.
    struct Edge {
        int x1, y1, x2, y2, allowed;
    };
    const Edge edges[] = {
        {left, top, left, bottom, BarrierPositiveX},
        {right, top, right, bottom, BarrierNegativeX},
        {left, top, right, top, BarrierPositiveY},
        {left, bottom, right, bottom, BarrierNegativeY},
    };
    for (const auto& edge : edges) {
        // Xlib picks the id itself and returns it before the server has answered, so barriers_ may
        // hold ids the server rejects. The 0 and nullptr apply the barrier to all pointer devices.
        barriers_.push_back(XFixesCreatePointerBarrier(display, session.root(), edge.x1, edge.y1,
                                                       edge.x2, edge.y2, edge.allowed, 0, nullptr));
    }
    // Waits for the server's verdict on all four requests. After a failure the second sync
    // swallows the errors from destroying barriers that never came to exist.
    if (int code = session.sync_errors()) {
        // Never a part of a fence: all four edges or none.
        destroy_all(display, barriers_);
        (void)session.sync_errors();
        return base::fail(base::AppError::other(x_error_text(display, code)));
    }

    // A pointer outside the rectangle is brought in, as the fence expects.
    if (auto at = session.pointer()) {
        // The right and bottom lines lie just past the last pixel: with left 100 and right 300, a
        // pointer at 300 goes to 299.
        int cx = std::clamp(at->x, left, right - 1);
        int cy = std::clamp(at->y, top, bottom - 1);
        if (cx != at->x || cy != at->y)
            XWarpPointer(display, None, session.root(), 0, 0, 0, 0, cx, cy);
    }
    (void)session.sync_errors();
    return {};
}

void X11Confinement::release() {
    if (!connection_) return;
    Connection::Session session(*connection_);
    if (barriers_.empty()) return;
    destroy_all(session.display(), barriers_);
    (void)session.sync_errors();
}

}  // namespace platform::x11
