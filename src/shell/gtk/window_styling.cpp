/*
 * Applies two X11 window hints: the frame's theme variant, and staying out of the taskbar and
 * pager. The first is a single request; the second ties a small record to the widget and connects
 * two handlers, which repeat the request on map and on a lost state. Both entry points need a
 * realized widget, because it has no GdkWindow before that, and fail on other backends such as
 * Wayland.
 */
#include "shell/gtk/window_styling.hpp"

#include <algorithm>
#include <vector>

#include <X11/Xatom.h>
#include <gdk/gdkx.h>

namespace shell::gtk {
namespace {

// Finding data under this key also means that the handlers are already connected.
constexpr const char* kKeeperKey = "quillora-tool-window";

// One per widget and owned by it; both handlers share it through their user-data pointer.
struct Keeper {
    bool had_both = false;  // both skip states were last seen in the window manager's state
};

// The atoms of the window's _NET_WM_STATE as the window manager last wrote it.
std::vector<Atom> wm_state(GdkWindow* window) {
    GdkDisplay* display = gdk_window_get_display(window);
    Display* xdisplay = gdk_x11_display_get_xdisplay(display);
    Atom property = gdk_x11_get_xatom_by_name_for_display(display, "_NET_WM_STATE");
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // The X window may already be gone on the server, and an untrapped X error would end the
    // process. The property read waits for its reply, so its error arrives before the trap is
    // popped.
    gdk_x11_display_error_trap_push(display);
    // The length counts 32-bit units, so up to 1024 atoms are read; False leaves the property in
    // place.
    int status = XGetWindowProperty(xdisplay, gdk_x11_window_get_xid(window), property, 0, 1024,
                                    False, XA_ATOM, &type, &format, &count, &after, &data);
    gdk_x11_display_error_trap_pop_ignored(display);
    std::vector<Atom> atoms;
    // A missing property still returns Success, with type None, so the status alone is not enough.
    if (status == Success && type == XA_ATOM && format == 32 && data != nullptr) {
        // Xlib hands out format 32 items as C longs, 8 bytes each on 64-bit Linux. Atom has that
        // size; a 32-bit integer type would misread the array.
        auto* values = reinterpret_cast<Atom*>(data);
        atoms.assign(values, values + count);
    }
    if (data != nullptr) XFree(data);
    return atoms;
}

// A failed read gives an empty list and so counts as false, the same as a missing state.
bool skips_both(GdkWindow* window) {
    GdkDisplay* display = gdk_window_get_display(window);
    auto atoms = wm_state(window);
    auto has = [&](const char* name) {
        Atom atom = gdk_x11_get_xatom_by_name_for_display(display, name);
        return std::find(atoms.begin(), atoms.end(), atom) != atoms.end();
    };
    return has("_NET_WM_STATE_SKIP_TASKBAR") && has("_NET_WM_STATE_SKIP_PAGER");
}

// GTK keeps its own flag and skips a call that does not change it; GDK's call sends
// the request to the window manager again while the window is mapped.
void ask_to_skip(GtkWidget* widget) {
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(widget), TRUE);
    gtk_window_set_skip_pager_hint(GTK_WINDOW(widget), TRUE);
    // Before realization there is no GdkWindow; the GTK hints above are remembered and applied
    // later.
    if (GdkWindow* window = gtk_widget_get_window(widget)) {
        gdk_window_set_skip_taskbar_hint(window, TRUE);
        gdk_window_set_skip_pager_hint(window, TRUE);
    }
}

gboolean on_map(GtkWidget* widget, GdkEvent*, gpointer data) {
    // Each mapping starts afresh. A leftover true would make the first state written without both
    // atoms look like a loss.
    static_cast<Keeper*>(data)->had_both = false;
    ask_to_skip(widget);
    return FALSE;
}

gboolean on_property(GtkWidget* widget, GdkEventProperty* event, gpointer data) {
    auto* keeper = static_cast<Keeper*>(data);
    if (event->atom != gdk_atom_intern_static_string("_NET_WM_STATE")) return FALSE;
    if (!gtk_widget_get_mapped(widget)) return FALSE;
    bool both = skips_both(event->window);
    // Only a loss is answered, so a window manager that will not keep them cannot
    // draw us into a loop.
    if (!both && keeper->had_both) ask_to_skip(widget);
    // If both were present and one goes, the request is sent and this turns false; further changes
    // without both stay unanswered until both have been seen again.
    keeper->had_both = both;
    return FALSE;
}

}  // namespace

Result<void> set_frame_theme(GtkWidget* widget, Theme theme) {
    GdkWindow* window = gtk_widget_get_window(widget);
    if (window == nullptr || !GDK_IS_X11_WINDOW(window)) {
        return base::fail(base::AppError::window("the window has no X window"));
    }
    // GDK's parameter is a non-const char*, hence the cast. Every theme except Dark, including one
    // that follows the system, gives "light".
    gdk_x11_window_set_theme_variant(window,
                                     const_cast<char*>(theme == Theme::Dark ? "dark" : "light"));
    return {};
}

Result<void> keep_off_taskbar(GtkWidget* widget) {
    GdkWindow* window = gtk_widget_get_window(widget);
    if (window == nullptr || !GDK_IS_X11_WINDOW(window)) {
        return base::fail(base::AppError::window("the window has no X window"));
    }
    if (g_object_get_data(G_OBJECT(widget), kKeeperKey) == nullptr) {
        auto* keeper = new Keeper;
        // The widget frees the record when it goes. The handlers hold the same pointer, so this
        // key must not be overwritten while they are connected.
        g_object_set_data_full(G_OBJECT(widget), kKeeperKey, keeper,
                               [](gpointer data) { delete static_cast<Keeper*>(data); });
        // GDK delivers property-notify and map events only to windows that select these masks.
        gtk_widget_add_events(widget, GDK_PROPERTY_CHANGE_MASK | GDK_STRUCTURE_MASK);
        g_signal_connect(widget, "map-event", G_CALLBACK(on_map), keeper);
        g_signal_connect(widget, "property-notify-event", G_CALLBACK(on_property), keeper);
        // A window already mapped with both states has to start as true, or its first loss would
        // pass unanswered.
        keeper->had_both = gtk_widget_get_mapped(widget) && skips_both(window);
    }
    // Runs on repeated calls too, which ask again without connecting the handlers twice.
    ask_to_skip(widget);
    return {};
}

}  // namespace shell::gtk
