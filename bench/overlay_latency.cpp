// From a pointer move to the new ink on screen, with the program in drawing mode over
// 1,000 committed annotations (and over none), beside a bare canvas page that draws a plain line
// per move in the same overlay window. This is the program as it ships; a thread of the benchmark
// moves the pointer with XTest (what xdotool sends) and polls root pixels for the ink, so
// the figure includes the compositor. Run it inside scripts/x-session at the screen size
// to measure (1920x1080, 3840x2160).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <glib.h>
#include <unistd.h>

#include "app/startup.hpp"
#include "overlay/modes.hpp"
#include "platform/x11/services.hpp"
#include "shell/gtk/backend.hpp"
#include "shell/gtk/gtk_app.hpp"

// Xlib after our headers: its macros (Always, None) would rename our enumerators.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using shell::Json;

namespace {

int g_annotations = 1000;
constexpr int kSamples = 80;
constexpr int kStep = 8;  // pixels per measured move

Display* g_display = nullptr;
shell::App* g_app = nullptr;
std::string g_profile;

void sleep_for(std::chrono::microseconds span) {
    std::this_thread::sleep_for(span);
}

// A script in the overlay's page, run on the main thread; its result as JSON.
Json page(const std::string& body) {
    auto answer = std::make_shared<std::promise<Json>>();
    auto result = answer->get_future();
    g_app->run_on_main([body, answer] {
        auto* gtk = dynamic_cast<shell::gtk::GtkApp*>(g_app);
        gtk->evaluate("overlay", body, [answer](shell::Result<std::string> text) {
            answer->set_value(text ? Json::parse(*text, nullptr, false) : Json());
        });
    });
    if (result.wait_for(10s) != std::future_status::ready) return nullptr;
    return result.get();
}

template <typename F>
bool wait_until(F done, std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    while (!done()) {
        if (Clock::now() > deadline) return false;
        sleep_for(20ms);
    }
    return true;
}

void move(int x, int y) {
    XTestFakeMotionEvent(g_display, -1, x, y, CurrentTime);
    XFlush(g_display);
}

void button(bool down) {
    XTestFakeButtonEvent(g_display, 1, down ? True : False, CurrentTime);
    XFlush(g_display);
}

// Red ink over the grey root: strong red, little green.
bool inked(int x, int y) {
    XImage* image =
        XGetImage(g_display, DefaultRootWindow(g_display), x - 1, y - 1, 3, 3, AllPlanes, ZPixmap);
    if (image == nullptr) return false;
    bool found = false;
    for (int dy = 0; dy < 3 && !found; dy++) {
        for (int dx = 0; dx < 3 && !found; dx++) {
            unsigned long pixel = XGetPixel(image, dx, dy);
            int r = static_cast<int>((pixel >> 16) & 0xff);
            int g = static_cast<int>((pixel >> 8) & 0xff);
            // Also the thin, tapered end of a live pen stroke.
            found = r > 150 && r - g > 50;
        }
    }
    XDestroyImage(image);
    return found;
}

struct Figures {
    double median = 0;
    double p90 = 0;
    double worst = 0;
    int missed = 0;
};

Figures summarize(std::vector<double> ms, int missed) {
    Figures f;
    f.missed = missed;
    if (ms.empty()) return f;
    std::sort(ms.begin(), ms.end());
    f.median = ms[ms.size() / 2];
    f.p90 = ms[std::min(ms.size() - 1, ms.size() * 9 / 10)];
    f.worst = ms.back();
    return f;
}

bool shows_within(int x, int y, std::chrono::milliseconds limit, double* ms = nullptr) {
    auto start = Clock::now();
    while (Clock::now() - start < limit) {
        if (inked(x, y)) {
            if (ms) *ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            return true;
        }
        sleep_for(200us);
    }
    return false;
}

struct Pen {
    int x = 0;
    int y = 0;
    int lost_presses = 0;
};

// Presses at the start of a row and draws its first segment; a row whose first segment
// does not show within 2 s starts again one row further down.
void start_row(Pen& pen, int left) {
    for (int attempt = 0; attempt < 8; attempt++) {
        pen.x = left;
        move(pen.x, pen.y);
        sleep_for(50ms);
        button(true);
        sleep_for(50ms);
        pen.x += kStep;
        move(pen.x, pen.y);
        if (shows_within(pen.x - kStep / 2, pen.y, 2s)) return;
        button(false);
        pen.lost_presses++;
        pen.y += 40;
        sleep_for(50ms);
    }
}

// Draws with the button held along rows from `top`, timing each move until its segment shows.
Figures measure(int width, int top, int* lost_presses) {
    std::vector<double> latencies;
    int missed = 0;
    Pen pen{0, top, 0};
    start_row(pen, width / 4);
    for (int i = 0; i < kSamples; i++) {
        if (pen.x + kStep > width * 3 / 4) {
            button(false);
            sleep_for(30ms);
            pen.y += 40;
            start_row(pen, width / 4);
        }
        int probe_x = pen.x + kStep / 2;
        pen.x += kStep;
        if (inked(probe_x, pen.y)) {  // inked before this move: nothing to time here
            move(pen.x, pen.y);
            sleep_for(20ms);
            continue;
        }
        move(pen.x, pen.y);
        double elapsed = 0;
        if (shows_within(probe_x, pen.y, 1s, &elapsed))
            latencies.push_back(elapsed);
        else
            missed++;
        sleep_for(25ms);  // a slow hand between moves
    }
    button(false);
    sleep_for(100ms);
    *lost_presses = pen.lost_presses;
    return summarize(latencies, missed);
}

// Short strokes by pointer, below the rows the measurement draws on, at the pace of a
// quick hand.
void seed_annotations(int width, int height, int count, int round) {
    std::mt19937 random(7 + round);
    std::uniform_int_distribution<int> xs(20, width - 120);
    std::uniform_int_distribution<int> ys(height * 2 / 3, height - 80);
    std::uniform_int_distribution<int> steps(-12, 12);
    for (int i = 0; i < count; i++) {
        int x = xs(random);
        int y = ys(random);
        move(x, y);
        sleep_for(1ms);
        button(true);
        sleep_for(2ms);
        for (int k = 0; k < 6; k++) {
            x += 10;
            y += steps(random);
            move(x, y);
            sleep_for(1ms);
        }
        button(false);
        sleep_for(20ms);
    }
}

const char* kCountStrokes = R"JS(
  window.__strokeEnds = 0;
  const original = window.fetch.bind(window);
  window.fetch = (url, init) => {
    if (String(url).endsWith('append_diagnostic_event') && String(init?.body).includes('"stroke end"'))
      window.__strokeEnds++;
    return original(url, init);
  };
  return true;
)JS";

const char* kBareCanvas = R"JS(
  document.getElementById('app').remove();
  const canvas = document.createElement('canvas');
  const dpr = window.devicePixelRatio || 1;
  canvas.width = Math.round(innerWidth * dpr);
  canvas.height = Math.round(innerHeight * dpr);
  Object.assign(canvas.style, { position: 'fixed', left: '0', top: '0',
    width: innerWidth + 'px', height: innerHeight + 'px', touchAction: 'none' });
  document.body.append(canvas);
  const ctx = canvas.getContext('2d');
  ctx.scale(dpr, dpr);
  ctx.strokeStyle = '#FF0000';
  ctx.lineWidth = 3.25;
  ctx.lineCap = 'round';
  let last = null;
  canvas.addEventListener('pointerdown', (e) => { last = [e.clientX, e.clientY]; });
  canvas.addEventListener('pointerup', () => { last = null; });
  canvas.addEventListener('pointermove', (e) => {
    if (!last) return;
    ctx.beginPath();
    ctx.moveTo(last[0], last[1]);
    ctx.lineTo(e.clientX, e.clientY);
    ctx.stroke();
    last = [e.clientX, e.clientY];
  });
  return true;
)JS";

bool page_follows_modes() {
    bool listening = false;
    g_app->run_on_main_and_wait(
        [&] { listening = g_app->has_listener("overlay", "overlay-mode-changed"); });
    return listening;
}

void run_benchmark(shell::App& app) {
    g_app = &app;
    g_display = XOpenDisplay(nullptr);
    if (g_display == nullptr) {
        std::fprintf(stderr, "no X display\n");
        app.run_on_main([&app] { app.exit(1); });
        return;
    }
    int width = DisplayWidth(g_display, DefaultScreen(g_display));
    int height = DisplayHeight(g_display, DefaultScreen(g_display));
    move(width / 2, height / 2);
    wait_until(page_follows_modes, 20s);
    app.run_on_main_and_wait([&app] { overlay::activate_drawing_mode(app); });
    sleep_for(1s);
    Json input = page(
        "return { coalescedEvents: typeof PointerEvent.prototype.getCoalescedEvents === "
        "'function', rawUpdates: 'onpointerrawupdate' in window, devicePixelRatio };");

    // The floor first, on a clean window: a bare canvas in place of the page.
    page(kBareCanvas);
    sleep_for(300ms);
    int floor_lost = 0;
    Figures floor = measure(width, height / 4, &floor_lost);

    app.run_on_main_and_wait([&app] { overlay::enter_hidden_mode(app); });
    page("location.reload(); return true;");
    sleep_for(500ms);
    wait_until(page_follows_modes, 20s);
    page(kCountStrokes);
    app.run_on_main_and_wait([&app] { overlay::activate_drawing_mode(app); });
    sleep_for(1s);

    int empty_lost = 0;
    Figures empty = measure(width, height / 2 - 80, &empty_lost);

    auto seeding = Clock::now();
    // The count so far; a page too busy to answer keeps the last one.
    int counted = 0;
    auto strokes = [&counted] {
        Json n = page("return window.__strokeEnds;");
        if (n.is_number_integer()) counted = n.get<int>();
        return counted;
    };
    for (int round = 0; round < 4 && strokes() < g_annotations; round++) {
        seed_annotations(width, height, g_annotations - strokes(), round);
        // Synthetic strokes come faster than the web view takes input: let it catch up.
        int before = -1;
        while (strokes() < g_annotations && strokes() != before) {
            before = strokes();
            sleep_for(2s);
        }
    }
    int seeded = strokes();
    double seed_s = std::chrono::duration<double>(Clock::now() - seeding).count();
    sleep_for(300ms);
    int drawing_lost = 0;
    Figures drawing = measure(width, height / 2, &drawing_lost);

    auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    std::printf("pointer move to ink on screen, %dx%d, %d annotations drawn by pointer in %.1f s\n",
                width, height, seeded, seed_s);
    std::printf("web view input: %s\n", input.dump().c_str());
    std::printf("%-24s %10s %10s %10s %7s\n", "figure (ms)", "overlay", "no drawing", "bare page",
                "ratio");
    std::printf("%-24s %10.2f %10.2f %10.2f %7.2f\n", "median", drawing.median, empty.median,
                floor.median, ratio(drawing.median, floor.median));
    std::printf("%-24s %10.2f %10.2f %10.2f %7.2f\n", "90th percentile", drawing.p90, empty.p90,
                floor.p90, ratio(drawing.p90, floor.p90));
    std::printf("%-24s %10.2f %10.2f %10.2f\n", "worst", drawing.worst, empty.worst, floor.worst);
    std::printf("%-24s %10d %10d %10d\n", "not shown within 1 s", drawing.missed, empty.missed,
                floor.missed);
    std::printf("%-24s %10d %10d %10d\n", "rows started again", drawing_lost, empty_lost,
                floor_lost);
    std::printf("one 60 Hz frame: 16.7 ms\n");
    std::fflush(stdout);
    XCloseDisplay(g_display);
    app.run_on_main([&app] { app.exit(0); });
}

}  // namespace

int main(int argc, char** argv) {
    if (const char* n = g_getenv("QUILLORA_BENCH_ANNOTATIONS")) g_annotations = std::atoi(n);
    // A private profile, so the benchmark never reads or writes the user's own.
    g_profile = std::string(g_get_tmp_dir()) + "/quillora-bench-" + std::to_string(getpid());
    g_setenv("XDG_CONFIG_HOME", (g_profile + "/config").c_str(), TRUE);
    g_setenv("XDG_STATE_HOME", (g_profile + "/state").c_str(), TRUE);
    g_setenv("XDG_DATA_HOME", (g_profile + "/data").c_str(), TRUE);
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
