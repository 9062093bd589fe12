// From a pointer move to the new ink on screen, with the overlay page in drawing mode over
// 1,000 committed annotations, beside a bare canvas page that draws a plain line per move
// in the same web view and window. Moves are XTest events (what xdotool sends); the ink is
// found by polling root pixels, so the figure includes the compositor. Run it inside
// scripts/x-session at the screen size to measure (1920x1080 and 3840x2160).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <glib.h>
#include <unistd.h>

#include "app/context.hpp"
#include "integration.hpp"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

int kAnnotations = 1000;
constexpr int kSamples = 80;
constexpr int kStep = 8;  // pixels per measured move

Display* g_display = nullptr;

// The main loop runs between checks; a 1 ms tick bounds how late a check can come.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    guint tick = g_timeout_add(
        1, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    bool met = true;
    while (!done()) {
        if (Clock::now() > deadline) {
            met = false;
            break;
        }
        g_main_context_iteration(nullptr, TRUE);
    }
    g_source_remove(tick);
    return met;
}

void pump_for(std::chrono::milliseconds span) {
    auto end = Clock::now() + span;
    pump_until([&] { return Clock::now() >= end; }, span + 1s);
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
            found = r > 170 && g < 90;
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

// Draws with the button held along rows, timing each move until its segment shows.
Figures measure(int width, int top) {
    std::vector<double> latencies;
    int missed = 0;
    int x = width / 4;
    int y = top;
    move(x, y);
    pump_for(50ms);
    button(true);
    pump_for(50ms);
    for (int i = 0; i < kSamples; i++) {
        if (x + kStep > width * 3 / 4) {
            button(false);
            pump_for(30ms);
            x = width / 4;
            y += 40;
            move(x, y);
            pump_for(30ms);
            button(true);
            pump_for(50ms);
        }
        int probe_x = x + kStep / 2;
        if (inked(probe_x, y)) {  // already inked by a neighbour: skip this spot
            x += kStep;
            move(x, y);
            pump_for(20ms);
            continue;
        }
        x += kStep;
        auto start = Clock::now();
        move(x, y);
        bool shown = pump_until([&] { return inked(probe_x, y); }, 1s);
        auto elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (shown)
            latencies.push_back(elapsed);
        else
            missed++;
        // Idle between moves, as between the samples of a slow hand.
        pump_for(25ms);
    }
    button(false);
    pump_for(100ms);
    return summarize(latencies, missed);
}

// 1,000 short strokes by pointer, away from the rows the measurement draws on.
void seed_annotations(int width, int height, int count, int round) {
    std::mt19937 random(7 + round);
    std::uniform_int_distribution<int> xs(20, width - 120);
    std::uniform_int_distribution<int> ys(height * 2 / 3, height - 80);
    std::uniform_int_distribution<int> steps(-12, 12);
    for (int i = 0; i < count; i++) {
        int x = xs(random);
        int y = ys(random);
        move(x, y);
        pump_for(1ms);
        button(true);
        pump_for(2ms);
        for (int k = 0; k < 6; k++) {
            x += 10;
            y += steps(random);
            move(x, y);
            pump_for(1ms);
        }
        button(false);
        pump_for(2ms);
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

}  // namespace

int main(int argc, char** argv) {
    (void)argc;
    g_display = XOpenDisplay(nullptr);
    if (g_display == nullptr) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    if (const char* n = g_getenv("QUILLORA_BENCH_ANNOTATIONS")) kAnnotations = std::atoi(n);
    int width = DisplayWidth(g_display, DefaultScreen(g_display));
    int height = DisplayHeight(g_display, DefaultScreen(g_display));
    auto dir = std::string(g_get_tmp_dir()) + "/quillora-bench-" + std::to_string(getpid());
    auto app = integration::start(argv[0], dir);
    if (!app) {
        std::fprintf(stderr, "cannot start the shell: %s\n", app.error().display().c_str());
        return 1;
    }
    // The overlay window as the program declares it: undecorated, transparent, kept above.
    std::shared_ptr<shell::Window> overlay;
    for (auto options : app::generate_context(shell::packed_pages()).windows) {
        if (options.label != "overlay") continue;
        options.visible = true;
        auto created = integration::g_app->create_window(options);
        if (created) overlay = *created;
    }
    if (!overlay) {
        std::fprintf(stderr, "no overlay window\n");
        return 1;
    }
    (void)overlay->set_position({0, 0});
    (void)overlay->set_size({static_cast<double>(width), static_cast<double>(height)});
    (void)overlay->set_ignore_cursor_events(false);
    (void)overlay->show();
    auto page_mounted = [] {
        return integration::run_js("overlay",
                                   "return !!document.querySelector('.drawing-overlay');") == true;
    };
    pump_until(page_mounted, 20s);

    // The floor first, on a clean window: a bare canvas in place of the page.
    integration::run_js("overlay", kBareCanvas);
    pump_for(300ms);
    Figures floor = measure(width, height / 4);

    integration::run_js("overlay", "location.reload(); return true;");
    pump_for(500ms);
    pump_until(page_mounted, 20s);
    integration::run_js("overlay", kCountStrokes);
    // The page follows the modes once it has read the configuration: ask until it does.
    pump_until(
        [] {
            (void)integration::g_app->emit_to("overlay", "overlay-mode-changed", "drawing");
            pump_for(100ms);
            return integration::run_js("overlay",
                                       "return getComputedStyle(document.querySelector('.drawing-"
                                       "overlay')).pointerEvents === 'auto';") == true;
        },
        20s);
    pump_for(500ms);

    auto seeding = Clock::now();
    auto strokes_done = [] {
        return integration::run_js("overlay", "return window.__strokeEnds;");
    };
    // A press and release a few milliseconds apart is now and then lost before it reaches
    // the page (a bare page loses as many): top up until the count is reached.
    for (int round = 0; round < 4; round++) {
        int have = strokes_done().get<int>();
        if (have >= kAnnotations) break;
        seed_annotations(width, height, kAnnotations - have, round);
        pump_until([&] { return strokes_done().get<int>() >= kAnnotations; }, 5s);
    }
    auto seeded = integration::run_js("overlay", "return window.__strokeEnds;");
    double seed_s = std::chrono::duration<double>(Clock::now() - seeding).count();
    pump_for(300ms);
    Figures page = measure(width, height / 2);

    app->reset();
    std::error_code error;
    std::filesystem::remove_all(dir, error);

    auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    std::printf("pointer move to ink on screen, %dx%d, %s annotations drawn by pointer in %.1f s\n",
                width, height, seeded.dump().c_str(), seed_s);
    std::printf("%-24s %10s %10s %7s\n", "figure (ms)", "overlay", "bare page", "ratio");
    std::printf("%-24s %10.2f %10.2f %7.2f\n", "median", page.median, floor.median,
                ratio(page.median, floor.median));
    std::printf("%-24s %10.2f %10.2f %7.2f\n", "90th percentile", page.p90, floor.p90,
                ratio(page.p90, floor.p90));
    std::printf("%-24s %10.2f %10.2f\n", "worst", page.worst, floor.worst);
    std::printf("%-24s %10d %10d\n", "not shown within 1 s", page.missed, floor.missed);
    std::printf("one 60 Hz frame: 16.7 ms\n");
    XCloseDisplay(g_display);
    return 0;
}
