#pragma once

#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <xcb/xcb.h>

namespace platform::x11 {

// A reply of the server, freed as the library asks.
template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;
template <class T>
Reply<T> reply_of(T* raw) {
    return Reply<T>(raw, &std::free);
}

// A private connection to the display, apart from the toolkit's. Replies and errors come
// back per request, so a window that vanishes under us costs one failed reply and never
// reaches the toolkit's error handler. Not thread-safe: one owner at a time.
class XcbConnection {
  public:
    XcbConnection() = default;
    XcbConnection(const XcbConnection&) = delete;
    XcbConnection& operator=(const XcbConnection&) = delete;
    ~XcbConnection();

    // Connects on first use and again after the connection broke; null when it cannot.
    xcb_connection_t* get();
    xcb_screen_t* screen() const { return screen_; }
    xcb_window_t root() const { return screen_ ? screen_->root : XCB_NONE; }
    xcb_atom_t atom(const char* name);
    // Raised by every new connection, so holders of server-side resources know to drop them.
    std::uint64_t serial() const { return serial_; }

    // The CARDINAL/ATOM/WINDOW items of a 32-bit property, empty when it is missing.
    std::vector<std::uint32_t> read_u32_list(xcb_window_t window, xcb_atom_t property);

  private:
    void reset();

    xcb_connection_t* connection_ = nullptr;
    xcb_screen_t* screen_ = nullptr;
    std::map<std::string, xcb_atom_t> atoms_;
    std::uint64_t serial_ = 0;
};

}  // namespace platform::x11
