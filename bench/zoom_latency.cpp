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

double epoch_ms() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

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

// The page's own marks, in milliseconds since the epoch like the benchmark's clock: when
// "zoom-toggle" arrived, when the page asked for the frame, when the frame had arrived,
// and when the magnified view joined the page. Kept in window.__zoomMarks.
const char* kMarkZoomSteps = R"JS(
  const now = () => performance.timeOrigin + performance.now();
  window.__zoomMarks = [];
  const mark = (name) => window.__zoomMarks.push([name, now()]);
  const dispatch = window.__quilloraEvent;
  window.__quilloraEvent = (name, payload) => {
    if (name === 'zoom-toggle') mark('event');
    return dispatch(name, payload);
  };
  const original = window.fetch.bind(window);
  window.fetch = async (url, init) => {
    if (!String(url).endsWith('/zoom_capture')) return original(url, init);
    mark('asked');
    const response = await original(url, init);
    const body = await response.arrayBuffer();
    mark('arrived');
    return new Response(body, { status: response.status, headers: response.headers });
  };
  // The page's own state, found from the mounted application: when it takes drawing mode
  // and when its layout counts as ready.
  const find = (v) => {
    if (!v) return null;
    const c = v.component;
    if (c) {
      if (c.exposed && c.exposed.overlay) return c.exposed.overlay;
      const r = find(c.subTree);
      if (r) return r;
    }
    if (Array.isArray(v.children))
      for (const ch of v.children)
        if (ch && typeof ch === 'object') {
          const r = find(ch);
          if (r) return r;
        }
    return null;
  };
  const q = find(document.querySelector('#app')._vnode);
  if (!q) return 'no page state';
  let active = q.page.active;
  let ready = q.page.layoutReady;
  const watch = () => {
    if (q.page.active !== active && (active = q.page.active)) mark('active');
    if (q.page.layoutReady !== ready && (ready = q.page.layoutReady)) mark('ready');
    requestAnimationFrame(watch);
  };
  requestAnimationFrame(watch);
  window.__zoomState = q.page;
  new MutationObserver(() => {
    const view = document.querySelector('canvas.zoom-layer');
    if (view && !view.__marked) {
      view.__marked = true;
      mark('view');
    }
  }).observe(document.body, { childList: true, subtree: true });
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
    XTestFakeMotionEvent(g_display, -1, cx - 40, cy, CurrentTime);
    XTestFakeMotionEvent(g_display, -1, cx, cy, CurrentTime);
    XFlush(g_display);
    Json armed = page(kMarkZoomSteps);
    std::fprintf(stderr, "marks armed: %s\n", armed.dump().c_str());

    // Each round starts from the mode named and leaves the zoom with its shortcut, which
    // puts that mode back; the marks are kept per round, in milliseconds after the press.
    struct Series {
        const char* from;
        std::vector<double> shown, event, active, ready, asked, arrived, view;
        int missed = 0;
    };
    Series series[2];
    series[0].from = "drawing";
    series[1].from = "hidden";
    std::vector<double> starts;
    std::vector<Series*> owners;
    for (Series& s : series) {
        const bool drawing = std::string(s.from) == "drawing";
        app.run_on_main_and_wait([&app, drawing] {
            if (drawing)
                overlay::activate_drawing_mode(app);
            else
                overlay::enter_hidden_mode(app);
        });
        std::this_thread::sleep_for(1500ms);
        XTestFakeMotionEvent(g_display, -1, cx - 40, cy, CurrentTime);
        XTestFakeMotionEvent(g_display, -1, cx, cy, CurrentTime);
        XFlush(g_display);
        std::this_thread::sleep_for(500ms);
        for (int round = 0; round < kRounds; ++round) {
            if (red_at(probe_x, cy)) std::this_thread::sleep_for(1s);
            starts.push_back(epoch_ms());
            owners.push_back(&s);
            auto start = Clock::now();
            zoom_shortcut();
            if (wait_until([&] { return red_at(probe_x, cy); }, 10s))
                s.shown.push_back(ms_since(start));
            else
                s.missed++;
            std::this_thread::sleep_for(400ms);
            zoom_shortcut();
            wait_until([&] { return !red_at(probe_x, cy); }, 5s);
            std::this_thread::sleep_for(800ms);
        }
    }
    // Each mark belongs to the last round that started before it.
    std::vector<double> page_calls;
    Json marks = page("return window.__zoomMarks;");
    std::vector<double> asked_at(starts.size(), -1);
    std::vector<double> call_of(starts.size(), -1);
    std::vector<std::vector<std::string>> seen(starts.size());
    if (marks.is_array()) {
        for (const auto& m : marks) {
            const std::string name = m[0].get<std::string>();
            const double at = m[1].get<double>();
            std::size_t round = starts.size();
            for (std::size_t i = 0; i < starts.size(); ++i)
                if (starts[i] <= at) round = i;
            if (round == starts.size()) continue;
            // Only the first of each: the shortcut that leaves the zoom marks again.
            auto& names = seen[round];
            if (std::find(names.begin(), names.end(), name) != names.end()) continue;
            names.push_back(name);
            Series& s = *owners[round];
            const double since = at - starts[round];
            if (name == "event") s.event.push_back(since);
            if (name == "active") s.active.push_back(since);
            if (name == "ready") s.ready.push_back(since);
            if (name == "view") s.view.push_back(since);
            if (name == "asked") {
                s.asked.push_back(since);
                asked_at[round] = at;
            }
            if (name == "arrived") {
                s.arrived.push_back(since);
                if (asked_at[round] >= 0) call_of[round] = at - asked_at[round];
            }
        }
    }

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
    // From drawing mode only: there the page does nothing else while the frame comes. The
    // program reads the screen once a round.
    std::vector<double> transfers;
    for (std::size_t i = 0; i < std::min(tasks.size(), starts.size()); ++i) {
        if (call_of[i] >= 0) page_calls.push_back(call_of[i]);
        if (owners[i] == &series[0] && call_of[i] >= 0) transfers.push_back(call_of[i] - tasks[i]);
    }

    const double read = median(reads);
    const double transfer = median(transfers);
    const double floor = read + transfer;
    std::printf("zoom shortcut to the magnified picture on screen, %dx%d, %d rounds a mode\n",
                width, height, kRounds);
    std::printf("%-50s %10s\n", "figure (ms after the shortcut, medians)", "");
    for (const Series& s : series) {
        const double zoom = median(s.shown);
        std::printf("from %s mode:\n", s.from);
        std::printf("%-50s %10.1f   (worst %.1f, not shown %d)\n",
                    "  zoom: shortcut to magnified pixels", zoom,
                    s.shown.empty() ? 0.0 : *std::max_element(s.shown.begin(), s.shown.end()),
                    s.missed);
        std::printf("%-50s %10.1f\n", "    the page has the zoom-toggle event", median(s.event));
        if (!s.active.empty()) {
            std::printf("%-50s %10.1f\n", "    the page takes drawing mode", median(s.active));
            std::printf("%-50s %10.1f\n", "    the page's layout is ready", median(s.ready));
        }
        std::printf("%-50s %10.1f\n", "    the page asks for the frame (zoom_capture)",
                    median(s.asked));
        std::printf("%-50s %10.1f\n", "    the frame has arrived in the page", median(s.arrived));
        std::printf("%-50s %10.1f\n", "    the magnified view joins the page", median(s.view));
        std::printf("%-50s %10.2f\n", "  ratio zoom / floor", floor > 0 ? zoom / floor : 0.0);
    }
    std::printf("%-50s %10.1f\n", "the page's zoom_capture call (all rounds)", median(page_calls));
    std::printf("%-50s %10.1f\n", "  of that, the native task (hide, read, show)", median(tasks));
    std::printf("%-50s %10.1f\n", "floor: one screen read (XShm)", read);
    std::printf("%-50s %10.1f\n", "floor: one transfer of the frame to the page", transfer);
    std::printf("%-50s %10.1f\n", "floor: read + transfer", floor);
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
    // Its own runtime folder too: another Quillora of this user would take the launch over.
    const std::string runtime = g_profile + "/runtime";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    g_setenv("XDG_RUNTIME_DIR", runtime.c_str(), TRUE);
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
