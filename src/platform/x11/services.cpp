/*
 * Builds the set of services for X11. Monitors, pointer, windows and cursor confinement share one
 * connection, while the others are made by their own factories.
 */
#include "platform/x11/services.hpp"

#include "platform/x11/clipboard.hpp"
#include "platform/x11/global_keys.hpp"
#include "platform/x11/screen_grab.hpp"
#include "platform/x11/services_impl.hpp"
#include "platform/x11/window_list.hpp"

namespace platform::x11 {

std::shared_ptr<Services> make_services() {
    // Monitors, pointer and windows test the connection for null on each call, so it is passed on
    // unchecked.
    auto connection = Connection::open();
    auto services = std::make_shared<Services>();
    services->clock = std::make_shared<SystemClock>();
    services->monitors = std::make_shared<X11Monitors>(connection);
    services->pointer = std::make_shared<X11Pointer>(connection);
    services->windows = std::make_shared<X11Windows>(connection);
    services->cursor_confinement = std::make_shared<X11Confinement>(connection);
    // Key events need a connection whose events only we read.
    services->global_keys = open_global_keys();
    // The grabber and the window list each hold their own XCB connection.
    services->screen_grab = make_screen_grab();
    services->window_list = make_window_list();
    services->clipboard = make_clipboard();
    return services;
}

}  // namespace platform::x11
