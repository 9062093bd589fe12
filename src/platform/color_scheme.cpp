/*
 * Reads the desktop's light or dark preference from two sources in turn. desktop_color_scheme asks
 * the settings portal over D-Bus first and turns to GSettings only when the portal yields no
 * number. An empty optional means that a source could not answer, while NoPreference is an answer
 * and ends the search. The calls block the calling thread, and no result is kept between them.
 */
#include "platform/color_scheme.hpp"

#include <string_view>

#include <gio/gio.h>

namespace platform {
namespace {

constexpr int kPortalTimeoutMs = 500;

// Older portals wrap the value in one more variant than newer ones.
std::optional<guint32> unwrap_uint32(GVariant* value) {
    // The extra reference lets the loop own whatever value it holds, so each layer is released the
    // same way and the caller's reference stays untouched.
    g_variant_ref(value);
    while (g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
        GVariant* inner = g_variant_get_variant(value);
        g_variant_unref(value);
        value = inner;
    }
    std::optional<guint32> number;
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) number = g_variant_get_uint32(value);
    g_variant_unref(value);
    return number;
}

}  // namespace

std::optional<ColorScheme> portal_color_scheme() {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus == nullptr) return std::nullopt;
    // No auto-start: a portal that is not running is not waited for.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
        "org.freedesktop.portal.Settings", "Read",
        g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, kPortalTimeoutMs, nullptr, nullptr);
    g_object_unref(bus);
    if (reply == nullptr) return std::nullopt;
    GVariant* value = g_variant_get_child_value(reply, 0);
    auto number = unwrap_uint32(value);
    g_variant_unref(value);
    g_variant_unref(reply);
    if (!number) return std::nullopt;
    // 0 and numbers above 2 still count as an answer, so GSettings is not asked after them.
    switch (*number) {
        case 1:
            return ColorScheme::PreferDark;
        case 2:
            return ColorScheme::PreferLight;
        default:
            return ColorScheme::NoPreference;
    }
}

std::optional<ColorScheme> gsettings_color_scheme() {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (source == nullptr) return std::nullopt;
    GSettingsSchema* schema =
        g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE);
    if (schema == nullptr) return std::nullopt;
    std::optional<ColorScheme> scheme;
    // Looking a key up that the schema lacks would abort: older desktops have none.
    if (g_settings_schema_has_key(schema, "color-scheme")) {
        GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
        gchar* value = g_settings_get_string(settings, "color-scheme");
        std::string_view text = value != nullptr ? value : "";
        scheme = text == "prefer-dark"    ? ColorScheme::PreferDark
                 : text == "prefer-light" ? ColorScheme::PreferLight
                                          : ColorScheme::NoPreference;
        // text points into value, so the string can be freed only after the comparisons above.
        g_free(value);
        g_object_unref(settings);
    }
    // This drops the reference from the lookup; the key check and the settings object both needed
    // the schema until here.
    g_settings_schema_unref(schema);
    return scheme;
}

std::optional<ColorScheme> desktop_color_scheme() {
    if (auto portal = portal_color_scheme()) return portal;
    return gsettings_color_scheme();
}

}  // namespace platform
