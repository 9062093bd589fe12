/*
 * Finds the windows a selection can snap to and the usable area of the current desktop, both read
 * from properties and geometry over a private XCB connection. For snapping, the stacking order is
 * walked from the top, describe collects the facts of each window, and snapping_bounds decides
 * whether it counts and with which rectangle. Both public calls hold the mutex throughout, as the
 * connection has no lock of its own.
 */
#include "platform/x11/window_list.hpp"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>

#include <unistd.h>

#include "platform/x11/xcb_connection.hpp"

namespace platform::x11 {
namespace {

// Limits the rectangles returned, not the windows looked at.
constexpr std::size_t kMaxWindows = 4096;

// An atom that could not be looked up is XCB_NONE and must not match a zero in the list.
bool contains(const std::vector<std::uint32_t>& list, xcb_atom_t atom) {
    return atom != XCB_NONE && std::find(list.begin(), list.end(), atom) != list.end();
}

class X11WindowList final : public WindowList {
  public:
    // Returns the frontmost window first, so the first rectangle that contains a point belongs to
    // the topmost window there. Without a display the result is empty.
    std::vector<PixelRect> snapping_windows() override {
        std::lock_guard lock(mutex_);
        std::vector<PixelRect> out;
        xcb_connection_t* c = connection_.get();
        if (!c) return out;
        auto windows = stacking_order(c);
        const auto own_pid = static_cast<std::uint32_t>(::getpid());
        for (auto it = windows.rbegin(); it != windows.rend() && out.size() < kMaxWindows; ++it) {
            auto client = describe(c, *it);
            // A window closed since the list was read is passed over.
            if (!client) continue;
            if (auto bounds = snapping_bounds(*client, own_pid)) out.push_back(*bounds);
        }
        return out;
    }

    // The property holds x, y, width and height for each desktop in turn. Desktop 2 therefore uses
    // items 8 to 11, and a list shorter than 12 gives no answer.
    std::optional<PixelRect> work_area() override {
        std::lock_guard lock(mutex_);
        if (!connection_.get()) return std::nullopt;
        const xcb_window_t root = connection_.root();
        const auto areas = connection_.read_u32_list(root, connection_.atom("_NET_WORKAREA"));
        const auto desktop =
            connection_.read_u32_list(root, connection_.atom("_NET_CURRENT_DESKTOP"));
        // Without a current desktop the first one is taken.
        const std::size_t index = desktop.empty() ? 0 : desktop.front();
        if (areas.size() < (index + 1) * 4) return std::nullopt;
        const std::uint32_t* area = areas.data() + index * 4;
        return PixelRect{static_cast<std::int32_t>(area[0]), static_cast<std::int32_t>(area[1]),
                         area[2], area[3]};
    }

  private:
    // Bottom to top.
    std::vector<xcb_window_t> stacking_order(xcb_connection_t* c) {
        const xcb_window_t root = connection_.root();
        // The second list is ordered by age and not by stacking, so it serves only when the first
        // is missing or empty.
        for (const char* name : {"_NET_CLIENT_LIST_STACKING", "_NET_CLIENT_LIST"}) {
            auto list = connection_.read_u32_list(root, connection_.atom(name));
            if (!list.empty()) return {list.begin(), list.end()};
        }
        // With no list from a window manager, the root's children are used, which the server also
        // returns bottom to top.
        std::vector<xcb_window_t> out;
        auto tree = reply_of(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
        if (!tree) return out;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        const int count = xcb_query_tree_children_length(tree.get());
        for (int i = 0; i < count; ++i) {
            auto attributes = reply_of(xcb_get_window_attributes_reply(
                c, xcb_get_window_attributes(c, children[i]), nullptr));
            // Windows that bypass the window manager, such as menus, are left out.
            if (attributes && !attributes->override_redirect) out.push_back(children[i]);
        }
        return out;
    }

    // Sends three requests before waiting for the first reply, so they share one round trip; each
    // property read after that waits for its own. Gives nothing if the window is gone.
    std::optional<ClientWindow> describe(xcb_connection_t* c, xcb_window_t window) {
        auto attributes_cookie = xcb_get_window_attributes(c, window);
        auto geometry_cookie = xcb_get_geometry(c, window);
        // The geometry's own position is relative to the parent, which may be a frame of the
        // window manager; translating the point 0, 0 gives the position on the root.
        auto origin_cookie = xcb_translate_coordinates(c, window, connection_.root(), 0, 0);
        auto attributes = reply_of(xcb_get_window_attributes_reply(c, attributes_cookie, nullptr));
        auto geometry = reply_of(xcb_get_geometry_reply(c, geometry_cookie, nullptr));
        auto origin = reply_of(xcb_translate_coordinates_reply(c, origin_cookie, nullptr));
        if (!attributes || !geometry || !origin) return std::nullopt;

        ClientWindow client;
        client.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        client.client = {origin->dst_x, origin->dst_y, geometry->width, geometry->height};
        const auto state = connection_.read_u32_list(window, connection_.atom("_NET_WM_STATE"));
        client.minimised = contains(state, connection_.atom("_NET_WM_STATE_HIDDEN"));
        const auto types =
            connection_.read_u32_list(window, connection_.atom("_NET_WM_WINDOW_TYPE"));
        client.desktop_or_dock = contains(types, connection_.atom("_NET_WM_WINDOW_TYPE_DESKTOP")) ||
                                 contains(types, connection_.atom("_NET_WM_WINDOW_TYPE_DOCK"));
        client.tooltip_or_notification =
            contains(types, connection_.atom("_NET_WM_WINDOW_TYPE_TOOLTIP")) ||
            contains(types, connection_.atom("_NET_WM_WINDOW_TYPE_NOTIFICATION"));
        const auto pid = connection_.read_u32_list(window, connection_.atom("_NET_WM_PID"));
        if (!pid.empty()) client.pid = pid.front();
        const auto frame =
            connection_.read_u32_list(window, connection_.atom("_NET_FRAME_EXTENTS"));
        // The order is left, right, top, bottom. A missing or odd-sized property leaves the
        // defaults in place.
        if (frame.size() == 4) {
            client.frame_left = frame[0];
            client.frame_right = frame[1];
            client.frame_top = frame[2];
            client.frame_bottom = frame[3];
        }
        // Margins that a window drawing its own decorations keeps for its shadow. They lie inside
        // the client rectangle, whereas the frame above lies outside it.
        const auto shadow =
            connection_.read_u32_list(window, connection_.atom("_GTK_FRAME_EXTENTS"));
        if (shadow.size() == 4) {
            client.shadow_left = shadow[0];
            client.shadow_right = shadow[1];
            client.shadow_top = shadow[2];
            client.shadow_bottom = shadow[3];
        }
        return client;
    }

    // Also protects the atom cache and the reconnect inside the connection.
    std::mutex mutex_;
    XcbConnection connection_;
};

}  // namespace

std::unique_ptr<WindowList> make_window_list() {
    return std::make_unique<X11WindowList>();
}

}  // namespace platform::x11
