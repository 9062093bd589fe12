// From the zoom shortcut to the magnified picture on screen, beside the floor of one screen
// read plus one transfer of that frame into the page, measured in the same run. A thread of
// the benchmark presses the shortcut with XTest (what xdotool sends) and polls root pixels
// until a 20 px red square under the pointer shows magnified, so the figure includes the
// compositor. Run it inside scripts/x-session at the size to measure (1920x1080, 3840x2160).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <glib.h>
#include <unistd.h>

#include "app/startup.hpp"
#include "overlay/modes.hpp"
#include "platform/x11/screen_grab.hpp"
#include "platform/x11/services.hpp"
#include "shell/gtk/backend.hpp"
#include "shell/gtk/gtk_app.hpp"

// Xlib after our headers: its macros (Always, None) would rename our enumerators.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using shell::Json;

namespace {

constexpr int kRounds = 7;
constexpr int kSquare = 20;

Display* g_display = nullptr;
shell::App* g_app = nullptr;
std::string g_profile;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A script in the overlay's page (an async function body), its result as JSON.
Json page(const std::string& body) {
    auto answer = std::make_shared<std::promise<Json>>();
    auto result = answer->get_future();
    g_app->run_on_main([body, answer] {
        auto* gtk = dynamic_cast<shell::gtk::GtkApp*>(g_app);
        gtk->evaluate("overlay", body, [answer](shell::Result<std::string> text) {
            answer->set_value(text ? Json::parse(*text, nullptr, false) : Json());
        });
    });
    if (result.wait_for(30s) != std::future_status::ready) return nullptr;
    return result.get();
}

template <typename F>
bool wait_until(F done, std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    while (!done()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

void key(KeySym sym, bool down) {
    XTestFakeKeyEvent(g_display, XKeysymToKeycode(g_display, sym), down ? True : False,
                      CurrentTime);
}

void zoom_shortcut() {
    key(XK_Alt_L, true);
    key(XK_Shift_L, true);
    key(XK_z, true);
    key(XK_z, false);
    key(XK_Shift_L, false);
    key(XK_Alt_L, false);
    XFlush(g_display);
}

void escape() {
    key(XK_Escape, true);
    key(XK_Escape, false);
    XFlush(g_display);
}

bool red_at(int x, int y) {
    XImage* image =
        XGetImage(g_display, DefaultRootWindow(g_display), x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) return false;
    unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    int r = int((pixel >> 16) & 0xff), g = int((pixel >> 8) & 0xff), b = int(pixel & 0xff);
    return r > 150 && r - g > 80 && r - b > 80;
}

bool page_follows_modes() {
    bool listening = false;
    g_app->run_on_main_and_wait([&] { listening = g_app->has_listener("overlay", "zoom-toggle"); });
    return listening;
}

// The page's own timing of each zoom_capture call, kept in window.__zoomCalls.
const char* kTimeZoomCalls = R"JS(
  window.__zoomCalls = [];
  const original = window.fetch.bind(window);
  window.fetch = async (url, init) => {
    if (!String(url).endsWith('/zoom_capture')) return original(url, init);
    const start = performance.now();
    const response = await original(url, init);
    const body = await response.arrayBuffer();
    window.__zoomCalls.push(performance.now() - start);
    return new Response(body, { status: response.status, headers: response.headers });
  };
  return true;
)JS";

void run_benchmark(shell::App& app) {
    g_app = &app;
    g_display = XOpenDisplay(nullptr);
    if (g_display == nullptr) {
        std::fprintf(stderr, "no X display\n");
        app.run_on_main([&app] { app.exit(1); });
        return;
    }
    const int screen = DefaultScreen(g_display);
    const int width = DisplayWidth(g_display, screen);
    const int height = DisplayHeight(g_display, screen);

    // A blue window with the red square in its middle, below the overlay.
    Window backdrop = XCreateSimpleWindow(g_display, DefaultRootWindow(g_display), width / 4,
                                          height / 4, width / 2, height / 2, 0, 0, 0x2050c0);
    Window square = XCreateSimpleWindow(g_display, backdrop, width / 4 - kSquare / 2,
                                        height / 4 - kSquare / 2, kSquare, kSquare, 0, 0, 0xff0000);
    XMapWindow(g_display, square);
    XMapWindow(g_display, backdrop);
    XFlush(g_display);
    const int cx = width / 2;
    const int cy = height / 2;
    // Outside the square as drawn, inside it once it is shown at least 1.2 times its size.
    const int probe_x = cx + kSquare * 6 / 10;
    wait_until([&] { return red_at(cx, cy); }, 10s);

    wait_until(page_follows_modes, 30s);
    app.run_on_main_and_wait([&app] { overlay::activate_drawing_mode(app); });
    std::this_thread::sleep_for(1500ms);
    XTestFakeMotionEvent(g_display, -1, cx - 40, cy, CurrentTime);
    XTestFakeMotionEvent(g_display, -1, cx, cy, CurrentTime);
    XFlush(g_display);
    std::this_thread::sleep_for(500ms);
    page(kTimeZoomCalls);

    std::vector<double> shown;
    int missed = 0;
    for (int round = 0; round < kRounds; ++round) {
        if (red_at(probe_x, cy)) std::this_thread::sleep_for(1s);
        auto start = Clock::now();
        zoom_shortcut();
        if (wait_until([&] { return red_at(probe_x, cy); }, 10s))
            shown.push_back(ms_since(start));
        else
            missed++;
        std::this_thread::sleep_for(400ms);
        escape();
        wait_until([&] { return !red_at(probe_x, cy); }, 5s);
        std::this_thread::sleep_for(800ms);
    }
    Json calls = page("return window.__zoomCalls;");
    std::vector<double> page_calls;
    if (calls.is_array())
        for (const auto& c : calls) page_calls.push_back(c.get<double>());

    // The floor: one read of the monitor, then one transfer of that frame into the page,
    // which is the page's zoom_capture call less the native task (hiding our windows and
    // the read), as the program logs it.
    auto grab = platform::x11::make_screen_grab();
    std::vector<double> reads;
    for (int i = 0; i < kRounds; ++i) {
        auto start = Clock::now();
        auto pixels = grab->grab_after({0, 0, std::uint32_t(width), std::uint32_t(height)}, 8);
        if (pixels) reads.push_back(ms_since(start));
    }
    std::vector<double> tasks;
    const std::string needle = "zoom capture read the screen in ";
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(
             g_profile + "/state", std::filesystem::directory_options::skip_permission_denied,
             error)) {
        if (entry.path().filename().string().rfind("quillora.log", 0) != 0) continue;
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);) {
            auto at = line.find(needle);
            if (at != std::string::npos)
                tasks.push_back(std::atof(line.c_str() + at + needle.size()));
        }
    }
    std::vector<double> transfers;
    for (std::size_t i = 0; i < std::min(tasks.size(), page_calls.size()); ++i)
        transfers.push_back(page_calls[i] - tasks[i]);

    const double zoom = median(shown);
    const double read = median(reads);
    const double transfer = median(transfers);
    const double floor = read + transfer;
    std::printf("zoom shortcut to the magnified picture on screen, %dx%d, %d rounds\n", width,
                height, kRounds);
    std::printf("%-44s %10s\n", "figure (ms, medians)", "");
    std::printf("%-44s %10.1f   (worst %.1f, not shown %d)\n", "zoom: shortcut to magnified pixels",
                zoom, shown.empty() ? 0.0 : *std::max_element(shown.begin(), shown.end()), missed);
    std::printf("%-44s %10.1f\n", "  of it, the page's zoom_capture call", median(page_calls));
    std::printf("%-44s %10.1f\n", "  of that, the native task (hide, read, show)", median(tasks));
    std::printf("%-44s %10.1f\n", "floor: one screen read (XShm)", read);
    std::printf("%-44s %10.1f\n", "floor: one transfer of the frame to the page", transfer);
    std::printf("%-44s %10.1f\n", "floor: read + transfer", floor);
    std::printf("%-44s %10.2f\n", "ratio zoom / floor", floor > 0 ? zoom / floor : 0.0);
    std::fflush(stdout);
    XDestroyWindow(g_display, backdrop);
    XCloseDisplay(g_display);
    app.run_on_main([&app] { app.exit(0); });
}

}  // namespace

int main(int argc, char** argv) {
    // A private profile, so the benchmark never reads or writes the user's own.
    g_profile = std::string(g_get_tmp_dir()) + "/quillora-bench-" + std::to_string(getpid());
    g_setenv("XDG_CONFIG_HOME", (g_profile + "/config").c_str(), TRUE);
    g_setenv("XDG_STATE_HOME", (g_profile + "/state").c_str(), TRUE);
    g_setenv("XDG_DATA_HOME", (g_profile + "/data").c_str(), TRUE);
    g_setenv("QUILLORA_LOG", "quillora_lib=info,quillora_lib::zoom=debug", TRUE);
    std::atexit([] {
        std::error_code error;
        std::filesystem::remove_all(g_profile, error);
    });
    XInitThreads();
    auto services = platform::x11::make_services();
    shell::gtk::GtkBackend backend(std::vector<std::string>(argv, argv + argc));
    app::run(backend, std::move(services), shell::packed_pages(),
             [](shell::App& app) { std::thread(run_benchmark, std::ref(app)).detach(); });
}
