/*
 * Asks XRandR which monitors the X server has and turns each into a name, a rectangle, a scale and
 * a primary mark. One session on the shared connection spans the query and the name lookups, while
 * the scale comes from the environment.
 */
#include <X11/extensions/Xrandr.h>

#include <cstdlib>
#include <string>

#include "platform/x11/services_impl.hpp"

namespace platform::x11 {
namespace {

// The toolkit scales every monitor alike, by GDK_SCALE (a whole number).
double display_scale() {
    const char* text = std::getenv("GDK_SCALE");
    if (text == nullptr || *text == '\0') return 1.0;
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    // The whole text must be a number from 1 to 16: "2" gives 2.0, while "1.5" stops at the dot
    // and "0" is out of range, so both give 1.0.
    return (end && *end == '\0' && value >= 1 && value <= 16) ? static_cast<double>(value) : 1.0;
}

}  // namespace

base::Result<std::vector<Monitor>> X11Monitors::list() {
    if (!connection_) return base::fail(base::AppError::other("no X display"));
    Connection::Session session(*connection_);
    int count = 0;
    // Every monitor, also one made with `xrandr --setmonitor` without an output.
    XRRMonitorInfo* info = XRRGetMonitors(session.display(), session.root(), False, &count);
    if (info == nullptr || count <= 0) {
        // The array is freed even with a count of zero.
        if (info) XRRFreeMonitors(info);
        return base::fail(base::AppError::other("the X server lists no monitors"));
    }
    double scale = display_scale();
    std::vector<Monitor> out;
    for (int i = 0; i < count; ++i) {
        Monitor monitor;
        // XRandR gives the name as an atom; when the lookup fails, the monitor stays in the list
        // with its default name.
        if (char* name = XGetAtomName(session.display(), info[i].name)) {
            monitor.name = name;
            XFree(name);
        }
        monitor.bounds = {info[i].x, info[i].y, info[i].width, info[i].height};
        monitor.scale = scale;
        monitor.primary = info[i].primary != 0;
        out.push_back(std::move(monitor));
    }
    XRRFreeMonitors(info);
    return out;
}

}  // namespace platform::x11
