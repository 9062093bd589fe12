// Window styling as another X client sees it: the frame theme hint, and the tool
// window's skip states kept against a client that takes them away.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "integration.hpp"

namespace {

using integration::g_app;
using integration::Json;
using integration::open_window;
using integration::pump_until;
using integration::run_js;

// A connection of our own, as a window manager or a pager would have.
class OtherClient {
  public:
    OtherClient() : display_(XOpenDisplay(nullptr)) {}
    ~OtherClient() {
        if (display_ != nullptr) XCloseDisplay(display_);
    }
    bool ok() const { return display_ != nullptr; }

    std::string text_property(Window window, const char* name) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::string out;
        if (XGetWindowProperty(display_, window, atom(name), 0, 1024, False, AnyPropertyType, &type,
                               &format, &count, &after, &data) == Success &&
            data != nullptr && format == 8) {
            out.assign(reinterpret_cast<char*>(data), count);
        }
        if (data != nullptr) XFree(data);
        return out;
    }
    bool in_state(Window window, const char* state) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        bool found = false;
        if (XGetWindowProperty(display_, window, atom("_NET_WM_STATE"), 0, 1024, False, XA_ATOM,
                               &type, &format, &count, &after, &data) == Success &&
            data != nullptr && format == 32) {
            auto* atoms = reinterpret_cast<Atom*>(data);
            found = std::find(atoms, atoms + count, atom(state)) != atoms + count;
        }
        if (data != nullptr) XFree(data);
        return found;
    }
    // What a pager or wmctrl sends to have the window manager drop a state.
    void remove_state(Window window, const char* state) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = atom("_NET_WM_STATE");
        event.xclient.format = 32;
        event.xclient.data.l[0] = 0;  // remove
        event.xclient.data.l[1] = static_cast<long>(atom(state));
        event.xclient.data.l[3] = 2;  // from a pager
        XSendEvent(display_, DefaultRootWindow(display_), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XFlush(display_);
    }

  private:
    Atom atom(const char* name) { return XInternAtom(display_, name, False); }
    Display* display_;
};

bool skips(OtherClient& x, Window window) {
    return x.in_state(window, "_NET_WM_STATE_SKIP_TASKBAR") &&
           x.in_state(window, "_NET_WM_STATE_SKIP_PAGER");
}

TEST(WindowStyling, TheFrameThemeIsAHintThatLeavesThePageSchemeAlone) {
    OtherClient x;
    ASSERT_TRUE(x.ok());
    auto window = open_window("themed", "index.html#settings");
    ASSERT_TRUE(window);
    Window id = window->native_id();
    Json before = run_js("themed", "return matchMedia('(prefers-color-scheme: dark)').matches;");

    ASSERT_TRUE(window->set_theme(shell::Theme::Dark));
    EXPECT_TRUE(pump_until([&] { return x.text_property(id, "_GTK_THEME_VARIANT") == "dark"; }));
    ASSERT_TRUE(window->set_theme(shell::Theme::Light));
    EXPECT_TRUE(pump_until([&] { return x.text_property(id, "_GTK_THEME_VARIANT") == "light"; }));
    ASSERT_TRUE(window->set_theme(shell::Theme::Dark));
    pump_until([&] { return x.text_property(id, "_GTK_THEME_VARIANT") == "dark"; });
    EXPECT_EQ(run_js("themed", "return matchMedia('(prefers-color-scheme: dark)').matches;"),
              before)
        << "the page's own colour scheme must not follow the frame";

    (void)window->hide();
    (void)window->show();
    pump_until([&] { return window->is_visible() == true; });
    EXPECT_EQ(x.text_property(id, "_GTK_THEME_VARIANT"), "dark") << "kept across a map";
    (void)window->destroy();
    pump_until([] { return !g_app->get_window("themed"); });
}

TEST(WindowStyling, AToolWindowGetsItsSkipStatesBackWhateverTakesThem) {
    OtherClient x;
    ASSERT_TRUE(x.ok());
    shell::WindowOptions options;
    options.skip_taskbar = true;  // both kinds start off the taskbar and pager
    options.label = "kept";
    options.url = "index.html#toolbar";
    options.title = "kept";
    options.visible = true;
    auto kept = g_app->create_window(options);
    options.label = "plain";
    auto plain = g_app->create_window(options);
    ASSERT_TRUE(kept && plain);
    ASSERT_TRUE((*kept)->keep_tool_window());
    Window kept_id = (*kept)->native_id();
    Window plain_id = (*plain)->native_id();
    ASSERT_TRUE(pump_until([&] { return skips(x, kept_id) && skips(x, plain_id); }));

    // Another client takes the taskbar state away from both.
    x.remove_state(plain_id, "_NET_WM_STATE_SKIP_TASKBAR");
    ASSERT_TRUE(pump_until([&] { return !x.in_state(plain_id, "_NET_WM_STATE_SKIP_TASKBAR"); }))
        << "the window manager did not take the request";
    x.remove_state(kept_id, "_NET_WM_STATE_SKIP_TASKBAR");
    x.remove_state(kept_id, "_NET_WM_STATE_SKIP_PAGER");
    // Requests are handled in order: once this one shows, the two above were handled.
    x.remove_state(plain_id, "_NET_WM_STATE_SKIP_PAGER");
    ASSERT_TRUE(pump_until([&] { return !x.in_state(plain_id, "_NET_WM_STATE_SKIP_PAGER"); }));
    // The tool window is back off the taskbar and pager; the plain one stays on them.
    EXPECT_TRUE(pump_until([&] { return skips(x, kept_id); }));
    EXPECT_FALSE(x.in_state(plain_id, "_NET_WM_STATE_SKIP_TASKBAR"));

    // And after every new map.
    for (int i = 0; i < 3; ++i) {
        (void)(*kept)->hide();
        pump_until([&] { return (*kept)->is_visible() == false; });
        (void)(*kept)->show();
        EXPECT_TRUE(pump_until([&] { return skips(x, kept_id); })) << "map " << i;
    }
    (void)(*kept)->destroy();
    (void)(*plain)->destroy();
    pump_until([] { return !g_app->get_window("kept") && !g_app->get_window("plain"); });
}

}  // namespace
