/*
 * Shows a panel icon with a menu through an AppIndicator and turns activations into two callbacks,
 * one for the icon and one for menu items. A middle click reaches the program as an ordinary
 * activation of one chosen menu entry, so a filter on the session bus raises a process-wide flag
 * when the panel asks for it, and that entry's handler takes the flag to tell the two apart.
 * Images go to the panel as files in a per-process folder. One parser serves both the accelerator
 * check and the menu itself.
 */
#include "shell/gtk/tray.hpp"

#include <atomic>
#include <cctype>
#include <cstring>
#include <mutex>
#include <vector>

#include <unistd.h>

#include <fmt/format.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

namespace shell::gtk {
namespace {

struct ModifierName {
    const char* name;
    GdkModifierType mask;
};
// Entries must be in lower case, as tokens are lowered before the comparison. "cmdorctrl" means
// Control here, while plain "cmd" means Super.
constexpr ModifierName kModifiers[] = {
    {"ctrl", GDK_CONTROL_MASK},      {"control", GDK_CONTROL_MASK},
    {"cmdorctrl", GDK_CONTROL_MASK}, {"commandorcontrol", GDK_CONTROL_MASK},
    {"alt", GDK_MOD1_MASK},          {"option", GDK_MOD1_MASK},
    {"shift", GDK_SHIFT_MASK},       {"super", GDK_SUPER_MASK},
    {"meta", GDK_SUPER_MASK},        {"cmd", GDK_SUPER_MASK},
    {"command", GDK_SUPER_MASK},
};

// Key names as menus know them, where they differ from GDK's own names.
constexpr std::pair<const char*, const char*> kKeyNames[] = {
    {"esc", "Escape"},          {"enter", "Return"},       {"space", "space"},
    {"backspace", "BackSpace"}, {"del", "Delete"},         {"ins", "Insert"},
    {"pageup", "Page_Up"},      {"pagedown", "Page_Down"}, {"arrowup", "Up"},
    {"arrowdown", "Down"},      {"arrowleft", "Left"},     {"arrowright", "Right"},
    {"printscreen", "Print"},   {"plus", "plus"},
};

std::string lower(std::string text) {
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A text of nothing but spaces and tabs gives an empty string, which the accelerator parser
// reports as an empty part.
std::string trim(const std::string& text) {
    auto start = text.find_first_not_of(" \t");
    if (start == std::string::npos) return {};
    return text.substr(start, text.find_last_not_of(" \t") - start + 1);
}

// Looks in turn at the aliases, at single characters and at GDK's own names. An unknown token
// gives 0 or GDK_KEY_VoidSymbol, so callers have to test for both.
guint keyval_for(const std::string& token) {
    std::string low = lower(token);
    for (const auto& [alias, name] : kKeyNames) {
        if (low == alias) return gdk_keyval_from_name(name);
    }
    // This counts characters, not bytes, so a letter outside ASCII qualifies. It is lowered so
    // that "D" and "d" name the same key; Shift has to be written as a modifier of its own.
    if (g_utf8_strlen(token.c_str(), -1) == 1) {
        return gdk_unicode_to_keyval(g_unichar_tolower(g_utf8_get_char(token.c_str())));
    }
    // GDK names are case-sensitive: try as written, then capitalised ("home" -> "Home").
    guint keyval = gdk_keyval_from_name(token.c_str());
    if (keyval != GDK_KEY_VoidSymbol && keyval != 0) return keyval;
    // Starts from the lowered text, so both "HOME" and "home" become "Home", and "f5" becomes
    // "F5".
    std::string capital = low;
    if (!capital.empty()) capital[0] = static_cast<char>(std::toupper(capital[0]));
    return gdk_keyval_from_name(capital.c_str());
}

// Splits the text at plus signs into modifiers, which may come in any order and may repeat, and
// exactly one key. "Ctrl+Shift+D" gives the key of "d" with the Control and Shift masks. The plus
// key has to be spelled out, as in "Ctrl+plus", because the sign itself is a separator.
Result<std::pair<guint, GdkModifierType>> parse_accelerator(const std::string& text) {
    guint keyval = 0;
    int mods = 0;
    std::size_t start = 0;
    // The test allows start to equal the length, so that a trailing sign yields one last, empty
    // token: in "Ctrl+" start becomes 5, the length, and the text is refused. After a proper last
    // token start is one past the length and the loop ends. An empty text is refused on the first
    // round.
    while (start <= text.size()) {
        std::size_t end = text.find('+', start);
        if (end == std::string::npos) end = text.size();
        std::string token = trim(text.substr(start, end - start));
        start = end + 1;
        if (token.empty())
            return base::fail(base::AppError::other(fmt::format("empty part in \"{}\"", text)));
        bool modifier = false;
        for (const auto& entry : kModifiers) {
            if (lower(token) == entry.name) {
                mods |= entry.mask;
                modifier = true;
            }
        }
        if (modifier) continue;
        if (keyval != 0)
            return base::fail(
                base::AppError::other(fmt::format("more than one key in \"{}\"", text)));
        keyval = keyval_for(token);
        if (keyval == 0 || keyval == GDK_KEY_VoidSymbol) {
            return base::fail(base::AppError::other(fmt::format("unknown key \"{}\"", token)));
        }
    }
    if (keyval == 0)
        return base::fail(base::AppError::other(fmt::format("no key in \"{}\"", text)));
    return std::pair{keyval, static_cast<GdkModifierType>(mods)};
}

// The icon travels to the panel as a file: a private folder of ours, a new name
// for every change so that hosts never show a cached picture.
std::string icon_folder() {
    std::string folder = fmt::format("{}/quillora-tray-{}", g_get_user_runtime_dir(), getpid());
    g_mkdir_with_parents(folder.c_str(), 0700);
    return folder;
}

// Set by the bus filter when a panel asks for the secondary activation; taken by the
// item it activates, on the main thread.
std::atomic<bool> g_secondary_pending{false};

// GDBus calls filters on its own worker thread, which is why the flag is atomic. The filter only
// looks: returning the message passes it on, while returning null would drop it.
GDBusMessage* watch_secondary_activation(GDBusConnection*, GDBusMessage* message, gboolean incoming,
                                         gpointer) {
    if (incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL &&
        g_strcmp0(g_dbus_message_get_interface(message), "org.kde.StatusNotifierItem") == 0) {
        const char* member = g_dbus_message_get_member(message);
        if (g_strcmp0(member, "SecondaryActivate") == 0 ||
            g_strcmp0(member, "XAyatanaSecondaryActivate") == 0) {
            g_secondary_pending.store(true);
        }
    }
    return message;
}

// One filter serves all icons of the process. Without a session bus the attempt still counts as
// made and is not repeated.
void install_secondary_filter() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The indicator exports itself on the shared session connection.
        GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        if (session == nullptr) return;
        g_dbus_connection_add_filter(session, watch_secondary_activation, nullptr, nullptr);
        // The connection lives as long as the process.
    });
}

}  // namespace

struct GtkTrayIcon::Impl {
    AppIndicator* indicator = nullptr;
    // Borrowed from the current menu; null when no entry is enabled.
    GtkWidget* secondary = nullptr;
    std::string folder;
    // Full path of the image on show, empty until one has been saved.
    std::string icon_file;
    // Only counts up, so this icon does not use a file name twice.
    int serial = 0;
    bool visible = true;
};

// Keeps the verdict and drops the parsed key, so what passes here also passes in set_menu.
Result<void> check_menu_accelerator(const std::string& accelerator) {
    auto parsed = parse_accelerator(accelerator);
    if (!parsed) return tl::unexpected(parsed.error());
    return {};
}

GtkTrayIcon::GtkTrayIcon(std::string id, bool menu_on_left_click, IconEvent on_icon,
                         MenuEvent on_menu)
    : id_(std::move(id)),
      menu_on_left_click_(menu_on_left_click),
      on_icon_(std::move(on_icon)),
      on_menu_(std::move(on_menu)),
      impl_(std::make_unique<Impl>()) {}

// Also runs when create gives up halfway, hence the tests. The image goes before the folder, since
// rmdir removes only an empty one.
GtkTrayIcon::~GtkTrayIcon() {
    if (impl_->indicator != nullptr) g_object_unref(impl_->indicator);
    if (!impl_->icon_file.empty()) g_remove(impl_->icon_file.c_str());
    g_rmdir(impl_->folder.c_str());
}

Result<std::shared_ptr<GtkTrayIcon>> GtkTrayIcon::create(const TrayIconOptions& options,
                                                         IconEvent on_icon, MenuEvent on_menu) {
    std::shared_ptr<GtkTrayIcon> icon(new GtkTrayIcon(options.id, options.menu_on_left_click,
                                                      std::move(on_icon), std::move(on_menu)));
    icon->impl_->folder = icon_folder();
    // The folder is given as the icon theme path, which lets set_icon name an image without its
    // folder or ending. The empty name means no picture yet.
    icon->impl_->indicator = app_indicator_new_with_path(options.id.c_str(), "",
                                                         APP_INDICATOR_CATEGORY_APPLICATION_STATUS,
                                                         icon->impl_->folder.c_str());
    if (icon->impl_->indicator == nullptr) {
        return base::fail(base::AppError::other("cannot create the tray indicator"));
    }
    app_indicator_set_title(icon->impl_->indicator, options.tooltip.c_str());
    if (!options.menu_on_left_click) install_secondary_filter();
    // An image the panel cannot take leaves the icon without one.
    if (options.icon) (void)icon->set_icon(*options.icon);
    app_indicator_set_status(icon->impl_->indicator, APP_INDICATOR_STATUS_ACTIVE);
    return icon;
}

// The new menu is built in full before the indicator hears of it, so an accelerator that does not
// parse leaves the old menu in place.
Result<void> GtkTrayIcon::set_menu(const Menu& menu) {
    GtkWidget* widget = gtk_menu_new();
    GtkAccelGroup* accel_group = gtk_accel_group_new();
    gtk_menu_set_accel_group(GTK_MENU(widget), accel_group);
    g_object_unref(accel_group);  // the menu keeps it
    GtkWidget* secondary = nullptr;
    for (const auto& item : menu) {
        if (item.separator) {
            gtk_menu_shell_append(GTK_MENU_SHELL(widget), gtk_separator_menu_item_new());
            continue;
        }
        GtkWidget* entry = gtk_menu_item_new_with_label(item.label.c_str());
        gtk_widget_set_sensitive(entry, item.enabled);
        if (!item.accelerator.empty()) {
            auto parsed = parse_accelerator(item.accelerator);
            if (!parsed) {
                g_object_ref_sink(widget);
                g_object_unref(widget);
                return tl::unexpected(parsed.error());
            }
            // Panels read the hint from the item's accelerator; the group is attached to
            // no window, so the keys themselves stay with the global shortcuts.
            gtk_widget_add_accelerator(entry, "activate", accel_group, parsed->first,
                                       parsed->second, GTK_ACCEL_VISIBLE);
        }
        // The entry owns this copy of the id and frees it with itself; the Menu passed in may be
        // gone by the time of a click.
        g_object_set_data_full(G_OBJECT(entry), "quillora-id", g_strdup(item.id.c_str()), g_free);
        g_signal_connect(
            entry, "activate", G_CALLBACK(+[](GtkMenuItem* entry, gpointer self) {
                auto* icon = static_cast<GtkTrayIcon*>(self);
                // A middle click activates the first item like a pick from
                // the menu does; the bus filter tells the two apart.
                if (GTK_WIDGET(entry) == icon->impl_->secondary && !icon->menu_on_left_click_ &&
                    g_secondary_pending.exchange(false)) {
                    // The exchange above clears the flag as it reads it, so the next pick of this
                    // entry from the menu counts as a menu event again. It stands last in the
                    // condition, so activating another entry does not use the flag up.
                    if (icon->on_icon_) {
                        icon->on_icon_({icon->id_, TrayEventKind::Click, MouseButton::Left, true});
                    }
                    return;
                }
                const char* id =
                    static_cast<const char*>(g_object_get_data(G_OBJECT(entry), "quillora-id"));
                if (icon->on_menu_ && id) icon->on_menu_(id);
            }),
            this);
        // With a separator, a disabled "Status", then "Open" and "Quit", this settles on "Open".
        if (secondary == nullptr && item.enabled) secondary = entry;
        gtk_menu_shell_append(GTK_MENU_SHELL(widget), entry);
    }
    gtk_widget_show_all(widget);
    impl_->secondary = secondary;
    app_indicator_set_menu(impl_->indicator, GTK_MENU(widget));
    app_indicator_set_secondary_activate_target(impl_->indicator, secondary);
    return {};
}

Result<void> GtkTrayIcon::set_tooltip(const std::string& tooltip) {
    app_indicator_set_title(impl_->indicator, tooltip.c_str());
    return {};
}

// Writes the new image, points the indicator at it and only then drops the old file. A malformed
// image or a failed write returns early and leaves the earlier picture on show.
Result<void> GtkTrayIcon::set_icon(const Image& icon) {
    // Four bytes a pixel without row padding: 32 by 32 needs 4096 bytes. The width is widened
    // first, so the product is not taken in a narrower type.
    if (icon.width == 0 || icon.height == 0 ||
        icon.rgba.size() != static_cast<std::size_t>(icon.width) * icon.height * 4) {
        return base::fail(base::AppError::other("the icon image is empty or malformed"));
    }
    // The pixbuf borrows the caller's pixels instead of copying them, so it must not outlive this
    // call.
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(
        icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
        static_cast<int>(icon.height), static_cast<int>(icon.width * 4), nullptr, nullptr);
    std::string name = fmt::format("icon-{}", ++impl_->serial);
    std::string file = fmt::format("{}/{}.png", impl_->folder, name);
    GError* error = nullptr;
    gboolean saved = gdk_pixbuf_save(pixbuf, file.c_str(), "png", &error, nullptr);
    g_object_unref(pixbuf);
    if (!saved) {
        std::string text = error ? error->message : "cannot write the icon";
        if (error) g_error_free(error);
        return base::fail(base::AppError::other(text));
    }
    const char* title = app_indicator_get_title(impl_->indicator);
    // The title doubles as the picture's description, for hosts that read it out.
    app_indicator_set_icon_full(impl_->indicator, name.c_str(), title ? title : "");
    // Removed after the switch, so that the indicator is not left naming a deleted file.
    if (!impl_->icon_file.empty()) g_remove(impl_->icon_file.c_str());
    impl_->icon_file = file;
    return {};
}

Result<void> GtkTrayIcon::set_visible(bool visible) {
    impl_->visible = visible;
    // Passive takes the icon off the panel but keeps the indicator with its menu and picture, so
    // it can come back unchanged.
    app_indicator_set_status(impl_->indicator,
                             visible ? APP_INDICATOR_STATUS_ACTIVE : APP_INDICATOR_STATUS_PASSIVE);
    return {};
}

}  // namespace shell::gtk
