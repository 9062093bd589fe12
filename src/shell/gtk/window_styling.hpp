#pragma once

#include <gtk/gtk.h>

#include "shell/shell.hpp"

namespace shell::gtk {

// The frame's look through _GTK_THEME_VARIANT, which the window managers that draw
// frames read. GTK's own dark preference is left alone: WebKitGTK would take it for
// the page's colour scheme, and the pages follow the desktop themselves.
Result<void> set_frame_theme(GtkWidget* window, Theme theme);

// Skip-taskbar and skip-pager for the window's whole life: asked again on every map,
// and again whenever the window manager's state for it loses either while mapped.
Result<void> keep_off_taskbar(GtkWidget* window);

}  // namespace shell::gtk
