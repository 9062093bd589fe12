/*
 * Holds an XCB connection that is opened on first use and replaced when it breaks, with a cache of
 * atoms and a reader for lists of 32-bit values. The other methods go through get, so each may
 * reconnect. Nothing here locks; callers must take turns.
 */
#include "platform/x11/xcb_connection.hpp"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace platform::x11 {

XcbConnection::~XcbConnection() {
    reset();
}

// The atoms go too, because their numbers hold only for the server that gave them out.
void XcbConnection::reset() {
    if (connection_) xcb_disconnect(connection_);
    connection_ = nullptr;
    screen_ = nullptr;
    atoms_.clear();
}

// Returns a working connection or null. A broken one is closed first, so pointers from earlier
// calls are then invalid.
xcb_connection_t* XcbConnection::get() {
    if (connection_ && xcb_connection_has_error(connection_) == 0) return connection_;
    reset();
    int screen_number = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screen_number);
    if (xcb_connection_has_error(connection) != 0) {
        // A failed xcb_connect still returns an object that has to be released.
        xcb_disconnect(connection);
        return nullptr;
    }
    auto it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // Steps to the screen named by the display setting.
    for (int i = 0; i < screen_number && it.rem > 0; ++i) xcb_screen_next(&it);
    if (it.rem == 0) {
        xcb_disconnect(connection);
        return nullptr;
    }
    connection_ = connection;
    screen_ = it.data;
    // Lets users of the connection notice that their server-side ids are outdated.
    ++serial_;
    return connection_;
}

xcb_atom_t XcbConnection::atom(const char* name) {
    auto found = atoms_.find(name);
    if (found != atoms_.end()) return found->second;
    xcb_connection_t* c = get();
    if (!c) return XCB_NONE;
    // The 0 has the server create an atom it does not know, so XCB_NONE means a failed request.
    auto cookie = xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    auto reply = reply_of(xcb_intern_atom_reply(c, cookie, nullptr));
    const xcb_atom_t value = reply ? reply->atom : XCB_NONE;
    atoms_[name] = value;
    return value;
}

std::vector<std::uint32_t> XcbConnection::read_u32_list(xcb_window_t window, xcb_atom_t property) {
    std::vector<std::uint32_t> out;
    xcb_connection_t* c = get();
    if (!c || property == XCB_NONE) return out;
    // The length is in units of four bytes, which allows 4 MiB.
    auto cookie = xcb_get_property(c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1u << 20);
    auto reply = reply_of(xcb_get_property_reply(c, cookie, nullptr));
    if (!reply || reply->format != 32) return out;
    const auto* items = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    // The reply gives bytes: 16 of them are 4 items.
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    out.assign(items, items + count);
    return out;
}

}  // namespace platform::x11
