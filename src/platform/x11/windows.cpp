/*
 * Looks up, describes and changes top-level windows through Xlib and the properties and messages
 * that window managers share. Each method first tests for a connection and then holds one session
 * for its whole run. Most errors arrive late, so methods collect them with sync_errors before
 * returning, either to report them or to keep them out of the next session. Changes that depend on
 * a window manager can succeed here and still be ignored by it.
 */
#include <X11/Xatom.h>

#include <algorithm>

#include "platform/x11/services_impl.hpp"

namespace platform::x11 {
namespace {

// Requests of a pager: window managers honour them without focus-stealing checks.
constexpr long kSourcePager = 2;

// Returned as an unexpected value, so it fits the result types of the different methods.
tl::unexpected<base::AppError> no_display() {
    return base::fail(base::AppError::other("no X display"));
}

// A property that could not be read counts as one without the atom.
bool has_atom(const std::optional<std::vector<unsigned long>>& list, Atom atom) {
    return list && std::find(list->begin(), list->end(), atom) != list->end();
}

// Reads the window manager's list of features anew on each call, so a replaced manager is noticed.
bool supported(Connection::Session& session, const char* name) {
    return has_atom(session.cardinals(session.root(), "_NET_SUPPORTED", XA_ATOM),
                    session.atom(name));
}

}  // namespace

// A missing property, an empty one and the value None all mean that no window is active.
std::optional<WindowId> X11Windows::active_window() {
    if (!connection_) return std::nullopt;
    Connection::Session session(*connection_);
    auto active = session.cardinals(session.root(), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    (void)session.sync_errors();
    if (!active || active->empty() || active->front() == None) return std::nullopt;
    return active->front();
}

// Asks the window manager to activate the window and does not set the focus itself. Success means
// that the message was sent, not that the window is active.
WindowResult X11Windows::activate(WindowId window) {
    if (!connection_) return no_display();
    Connection::Session session(*connection_);
    auto current = session.cardinals(session.root(), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    // The message names the window that is active now; 0 says that none is known.
    long requestor = current && !current->empty() ? static_cast<long>(current->front()) : 0;
    // In order: the kind of sender, the time, the active window and two unused places.
    const long data[5] = {kSourcePager, CurrentTime, requestor, 0, 0};
    if (!session.client_message(window, "_NET_ACTIVE_WINDOW", data))
        return base::fail(base::AppError::other("activation refused"));
    return {};
}

// Keeps the order of the property, from bottom to top. A missing property is an error, but an
// empty list is a valid answer.
base::Result<std::vector<WindowId>> X11Windows::stacking_order() {
    if (!connection_) return no_display();
    Connection::Session session(*connection_);
    auto list = session.cardinals(session.root(), "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
    (void)session.sync_errors();
    if (!list)
        return base::fail(base::AppError::other("the window manager lists no stacking order"));
    return std::vector<WindowId>(list->begin(), list->end());
}

// Gathers the facts with several requests, during which the window may disappear; the check at the
// end then discards what was read so far.
base::Result<WindowFacts> X11Windows::describe(WindowId id) {
    if (!connection_) return no_display();
    Connection::Session session(*connection_);
    Display* display = session.display();
    Window window = static_cast<Window>(id);
    XWindowAttributes attributes{};
    // Ends early for an id without a window, after clearing the error it caused.
    if (!XGetWindowAttributes(display, window, &attributes)) {
        (void)session.sync_errors();
        return base::fail(base::AppError::other("no such window"));
    }
    WindowFacts facts;
    facts.viewable = attributes.map_state == IsViewable;
    // A window need not state its pid; the field then keeps its default.
    if (auto pid = session.cardinals(window, "_NET_WM_PID", XA_CARDINAL); pid && !pid->empty()) {
        facts.pid = static_cast<std::uint32_t>(pid->front());
    }
    auto state = session.cardinals(window, "_NET_WM_STATE", XA_ATOM);
    facts.minimized = has_atom(state, session.atom("_NET_WM_STATE_HIDDEN"));
    facts.fullscreen = has_atom(state, session.atom("_NET_WM_STATE_FULLSCREEN"));
    auto types = session.cardinals(window, "_NET_WM_WINDOW_TYPE", XA_ATOM);
    facts.desktop = has_atom(types, session.atom("_NET_WM_WINDOW_TYPE_DESKTOP"));
    facts.dock = has_atom(types, session.atom("_NET_WM_WINDOW_TYPE_DOCK"));

    // _NET_FRAME_EXTENTS: left, right, top, bottom. A title bar makes the top
    // edge thicker than the bottom one.
    long extent[4] = {0, 0, 0, 0};
    if (auto frame = session.cardinals(window, "_NET_FRAME_EXTENTS", XA_CARDINAL);
        frame && frame->size() == 4) {
        for (int i = 0; i < 4; ++i) extent[i] = static_cast<long>((*frame)[i]);
    }
    // Extents of 1, 1, 30, 1 count as a title bar because 30 is more than 1; without the property
    // both are 0 and there is none.
    facts.has_title_bar = extent[2] > extent[3];
    int x = 0;
    int y = 0;
    Window child = None;
    // Gives the client area's corner on the root, also when the window sits inside a frame.
    if (XTranslateCoordinates(display, window, session.root(), 0, 0, &x, &y, &child)) {
        // Grows the client area by the extents: a corner at 101, 130 with 800 by 600 pixels and
        // extents 1, 1, 30, 1 becomes a frame at 100, 100 of 802 by 631.
        facts.frame =
            Rect{static_cast<std::int32_t>(x - extent[0]), static_cast<std::int32_t>(y - extent[2]),
                 static_cast<std::int32_t>(attributes.width + extent[0] + extent[1]),
                 static_cast<std::int32_t>(attributes.height + extent[2] + extent[3])};
    }
    // Property reads on a destroyed window look like missing properties, so only this check tells
    // the two apart.
    if (session.sync_errors() != 0)
        return base::fail(base::AppError::other("the window went away"));
    return facts;
}

// Prefers a message to the window manager, and raises the window directly when the manager does
// not list that message or it could not be sent.
WindowResult X11Windows::raise(WindowId id) {
    if (!connection_) return no_display();
    Connection::Session session(*connection_);
    Window window = static_cast<Window>(id);
    if (supported(session, "_NET_RESTACK_WINDOW")) {
        // Above with no sibling means the top of the whole stack.
        const long data[5] = {kSourcePager, None, Above, 0, 0};
        if (session.client_message(window, "_NET_RESTACK_WINDOW", data)) return {};
    }
    XRaiseWindow(session.display(), window);
    if (int code = session.sync_errors())
        return base::fail(base::AppError::other(x_error_text(session.display(), code)));
    return {};
}

WindowResult X11Windows::move(WindowId id, Point to) {
    if (!connection_) return no_display();
    Connection::Session session(*connection_);
    // A window manager may intercept the move and change it, so success says only that the server
    // reported no error.
    XMoveWindow(session.display(), static_cast<Window>(id), to.x, to.y);
    if (int code = session.sync_errors())
        return base::fail(base::AppError::other(x_error_text(session.display(), code)));
    return {};
}

// A user time of 0 asks the window manager not to focus the window when it appears, so this has to
// be called before the window is mapped.
WindowResult X11Windows::suppress_focus_on_map(WindowId id) {
    if (!connection_) return no_display();
    Connection::Session session(*connection_);
    Window window = static_cast<Window>(id);
    // The toolkit keeps the user time on a window of its own when it names one.
    if (auto holder = session.cardinals(window, "_NET_WM_USER_TIME_WINDOW", XA_WINDOW);
        holder && !holder->empty() && holder->front() != None) {
        window = static_cast<Window>(holder->front());
    }
    if (!session.set_cardinal(window, "_NET_WM_USER_TIME", 0))
        return base::fail(base::AppError::other("the window went away"));
    return {};
}

// The root names a small window kept by the window manager, and that window carries the manager's
// name. Either step can fail, and the result is then empty.
std::optional<std::string> X11Windows::window_manager_name() {
    if (!connection_) return std::nullopt;
    Connection::Session session(*connection_);
    auto check = session.cardinals(session.root(), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    if (!check || check->empty() || check->front() == None) {
        (void)session.sync_errors();
        return std::nullopt;
    }
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::optional<std::string> name;
    // The length counts units of four bytes, so at most 4096 bytes of the name are read. A
    // property of another type comes back with a count of zero and is refused below.
    if (XGetWindowProperty(session.display(), check->front(), session.atom("_NET_WM_NAME"), 0, 1024,
                           False, session.atom("UTF8_STRING"), &type, &format, &count, &after,
                           &data) == Success &&
        data != nullptr && format == 8 && count > 0) {
        name = std::string(reinterpret_cast<const char*>(data), count);
    }
    // Data can be set even when the tests above refused it, so it is freed separately from them.
    if (data) XFree(data);
    // A stale check window is gone: its errors end here, not in the next session.
    if (session.sync_errors() != 0) return std::nullopt;
    return name;
}

// A compositor owns a selection named after its screen, _NET_WM_CM_S0 for screen 0, for as long as
// it runs.
bool X11Windows::compositor_running() {
    if (!connection_) return false;
    Connection::Session session(*connection_);
    std::string selection = "_NET_WM_CM_S" + std::to_string(DefaultScreen(session.display()));
    bool owned = XGetSelectionOwner(session.display(), session.atom(selection.c_str())) != None;
    (void)session.sync_errors();
    return owned;
}

}  // namespace platform::x11
