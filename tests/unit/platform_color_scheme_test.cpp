// The desktop's colour scheme from a settings portal on a private session bus (this
// machine runs none, so the test hosts one) and from GSettings' memory backend.
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <gio/gio.h>

#include <gtest/gtest.h>

#include "platform/color_scheme.hpp"

namespace {

using platform::ColorScheme;

// A settings portal answering Read("org.freedesktop.appearance", "color-scheme") with
// a fixed value, on its own connection and thread as a separate process would.
class Portal {
  public:
    // The answer arrives with a floating reference. Sinking it makes this object the owner, so
    // every reply can take its own reference without using the value up.
    Portal(const char* address, GVariant* answer) : answer_(g_variant_ref_sink(answer)) {
        context_ = g_main_context_new();
        loop_ = g_main_loop_new(context_, FALSE);
        // The thread starts in the constructor body, not the initializer list, because serve()
        // uses mutex_, ready_cv_ and ready_, which are declared after thread_ and would not exist
        // yet.
        thread_ = std::thread([this, address = std::string(address)] { serve(address); });
        std::unique_lock lock(mutex_);
        // Returns only once serve() has registered the object and its name request has returned,
        // so a test may query the portal straight after construction.
        ready_cv_.wait(lock, [&] { return ready_; });
    }
    ~Portal() {
        g_main_loop_quit(loop_);
        // serve() uses the context, the loop and the answer until it returns, so they are released
        // only after the join.
        thread_.join();
        g_main_loop_unref(loop_);
        g_main_context_unref(context_);
        g_variant_unref(answer_);
    }

  private:
    void serve(const std::string& address) {
        // GDBus delivers method calls to the context that is thread-default when the object is
        // registered, so this push has to come before the registration below.
        g_main_context_push_thread_default(context_);
        GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        // GDBus checks incoming arguments against this declaration before it calls the handler,
        // which is why the handler can unpack two strings without testing their types.
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
            "<node><interface name='org.freedesktop.portal.Settings'>"
            "<method name='Read'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
            "<arg type='v' direction='out'/></method></interface></node>",
            nullptr);
        // The handler captures nothing, so it converts to a plain function pointer; it reaches the
        // Portal through data, the this pointer given at registration.
        static const GDBusInterfaceVTable vtable = {
            [](GDBusConnection*, const char*, const char*, const char*, const char*,
               GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
                const char* space = nullptr;
                const char* key = nullptr;
                // The & in the format borrows the strings from parameters, so they must not be
                // freed.
                g_variant_get(parameters, "(&s&s)", &space, &key);
                if (std::string_view(space) != "org.freedesktop.appearance" ||
                    std::string_view(key) != "color-scheme") {
                    g_dbus_method_invocation_return_dbus_error(
                        invocation, "org.freedesktop.portal.Error.NotFound", "no such key");
                    return;
                }
                auto* self = static_cast<Portal*>(data);
                // The outer v is the method's declared return type. An answer that is itself a
                // variant therefore reaches the caller wrapped twice.
                g_dbus_method_invocation_return_value(invocation,
                                                      g_variant_new("(v)", self->answer_));
            },
            nullptr,
            nullptr,
            {}};
        guint object =
            g_dbus_connection_register_object(bus, "/org/freedesktop/portal/desktop",
                                              node->interfaces[0], &vtable, this, nullptr, nullptr);
        // The name is requested after the object is registered, so a client that finds the name
        // also finds the object behind it.
        GVariant* owned = g_dbus_connection_call_sync(
            bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "RequestName", g_variant_new("(su)", "org.freedesktop.portal.Desktop", 0u), nullptr,
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        if (owned != nullptr) g_variant_unref(owned);
        {
            // Set under the mutex so that the constructor cannot check the flag, miss this change
            // and then sleep through the notification.
            std::lock_guard lock(mutex_);
            ready_ = true;
        }
        ready_cv_.notify_one();
        g_main_loop_run(loop_);
        g_dbus_connection_unregister_object(bus, object);
        g_dbus_node_info_unref(node);
        // Closing the connection gives up the bus name, which lets the next Portal in the same
        // test own it.
        g_dbus_connection_close_sync(bus, nullptr, nullptr);
        g_object_unref(bus);
        g_main_context_pop_thread_default(context_);
    }

    GVariant* answer_;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable ready_cv_;
    bool ready_ = false;
};

// A private session bus for each test, so no portal of the machine answers.
class DesktopColorScheme : public ::testing::Test {
  protected:
    void SetUp() override {
        dbus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
        // Besides starting the daemon, this points DBUS_SESSION_BUS_ADDRESS at it, so session bus
        // lookups made after this reach the private bus.
        g_test_dbus_up(dbus_);
    }
    void TearDown() override {
        // Portals are locals of the test bodies, so they are destroyed and disconnected before the
        // daemon is stopped here.
        g_test_dbus_down(dbus_);
        g_object_unref(dbus_);
    }
    const char* address() { return g_test_dbus_get_bus_address(dbus_); }

  private:
    GTestDBus* dbus_ = nullptr;
};

TEST_F(DesktopColorScheme, TheSettingsPortalIsAskedFirst) {
    EXPECT_EQ(platform::portal_color_scheme(), std::nullopt) << "no portal running";
    struct Case {
        // A function rather than a value, so each variant is created only when its row runs and
        // goes straight to the Portal that takes ownership.
        GVariant* (*answer)();
        std::optional<ColorScheme> scheme;
    };
    // An unknown number such as 7 still counts as an answer, without a preference. A value of the
    // wrong type, like the string, counts as no answer at all.
    const Case cases[] = {
        {[] { return g_variant_new_uint32(1); }, ColorScheme::PreferDark},
        {[] { return g_variant_new_uint32(2); }, ColorScheme::PreferLight},
        {[] { return g_variant_new_uint32(0); }, ColorScheme::NoPreference},
        {[] { return g_variant_new_uint32(7); }, ColorScheme::NoPreference},
        // Older portals wrap the value once more.
        {[] { return g_variant_new_variant(g_variant_new_uint32(1)); }, ColorScheme::PreferDark},
        {[] { return g_variant_new_string("dark"); }, std::nullopt},
    };
    for (const auto& c : cases) {
        // Destroyed at the end of each pass, so only one portal at a time is on the bus.
        Portal portal(address(), c.answer());
        EXPECT_EQ(platform::portal_color_scheme(), c.scheme);
    }
    Portal dark(address(), g_variant_new_uint32(1));
    EXPECT_EQ(platform::desktop_color_scheme(), ColorScheme::PreferDark);
}

// GSETTINGS_BACKEND=memory for the unit tests (tests/CMakeLists.txt): the memory
// backend stands in for the user's settings store, which is never written.
TEST_F(DesktopColorScheme, GSettingsAnswersWhenNoPortalDoes) {
    // The schema and the key are looked up first because GSettings aborts the whole process when
    // either is missing, where a skip is wanted.
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    GSettingsSchema* schema =
        source ? g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE)
               : nullptr;
    bool usable = schema != nullptr && g_settings_schema_has_key(schema, "color-scheme");
    if (schema != nullptr) g_settings_schema_unref(schema);
    if (!usable) GTEST_SKIP() << "the desktop interface schema is not installed";
    GSettings* settings = g_settings_new("org.gnome.desktop.interface");
    GObject* backend = nullptr;
    g_object_get(settings, "backend", &backend, nullptr);
    // The type name is copied before the backend reference is dropped. Any other backend could be
    // the user's real store, so the test leaves before its first write.
    std::string type = backend ? G_OBJECT_TYPE_NAME(backend) : "none";
    if (backend != nullptr) g_object_unref(backend);
    if (type != "GMemorySettingsBackend") {
        g_object_unref(settings);
        GTEST_SKIP() << "not on the memory backend: " << type;
    }
    struct Case {
        const char* value;
        ColorScheme scheme;
    };
    const Case cases[] = {
        {"prefer-dark", ColorScheme::PreferDark},
        {"prefer-light", ColorScheme::PreferLight},
        {"default", ColorScheme::NoPreference},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(g_settings_set_string(settings, "color-scheme", c.value));
        EXPECT_EQ(platform::gsettings_color_scheme(), c.scheme) << c.value;
        // No portal runs during this loop, so the combined lookup has to fall back to the stored
        // setting.
        EXPECT_EQ(platform::desktop_color_scheme(), c.scheme) << c.value;
    }
    // A portal that answers wins over the stored setting.
    g_settings_set_string(settings, "color-scheme", "prefer-dark");
    // The portal says light while the store says dark, so the result shows which source was used.
    Portal light(address(), g_variant_new_uint32(2));
    EXPECT_EQ(platform::desktop_color_scheme(), ColorScheme::PreferLight);
    // The memory backend lasts as long as the process, so the key is put back to its default for
    // later tests.
    g_settings_reset(settings, "color-scheme");
    g_object_unref(settings);
}

}  // namespace
