// Times one screenshot trigger until a frozen, dimmed frame is on screen. A small window
// in a corner flips between two colours every couple of milliseconds; the screen counts
// as frozen once the root's pixel there has stopped flipping and is a darker shade of
// either colour. Prints the UTC times of the trigger and of the first frozen sample and
// the milliseconds between them. Usage: [BENCH_MARKER_RUN=n] bench_capture_wait command...

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <xcb/xcb.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Two pairs of live colours, taken by turns (BENCH_MARKER_RUN): each of the four has its
// own order of red, green and blue, which dimming keeps, so a frame frozen during the run
// before (a stale one) is never taken for this run's.
constexpr std::uint32_t kPairs[2][2] = {
    {0xf0d020, 0x20d0f0},  // yellow, cyan
    {0xf020d0, 0x20f060},  // magenta, green
};
std::uint32_t kColourA = kPairs[0][0];
std::uint32_t kColourB = kPairs[0][1];
constexpr int kSide = 24;
constexpr auto kStable = std::chrono::milliseconds(40);
constexpr auto kLimit = std::chrono::seconds(15);

struct Rgb {
    int r, g, b;
};

Rgb split(std::uint32_t c) {
    return {int(c >> 16) & 0xff, int(c >> 8) & 0xff, int(c) & 0xff};
}

double luminance(const Rgb& p) {
    return 0.30 * p.r + 0.59 * p.g + 0.11 * p.b;
}

// The order of the channels, from the largest: 0 red, 1 green, 2 blue, as one number.
int channel_order(const Rgb& p) {
    const int v[3] = {p.r, p.g, p.b};
    int first = 0;
    for (int i = 1; i < 3; ++i)
        if (v[i] > v[first]) first = i;
    int last = 0;
    for (int i = 1; i < 3; ++i)
        if (v[i] < v[last]) last = i;
    return first * 3 + last;
}

// Dimmed: neither live colour, darker than the darker of the two, and one of them still
// (its channels in the same order).
bool dimmed(const Rgb& p) {
    const Rgb a = split(kColourA);
    const Rgb b = split(kColourB);
    auto near = [&](const Rgb& c) {
        return std::abs(p.r - c.r) < 8 && std::abs(p.g - c.g) < 8 && std::abs(p.b - c.b) < 8;
    };
    const int order = channel_order(p);
    return !near(a) && !near(b) && luminance(p) < 0.9 * std::min(luminance(a), luminance(b)) &&
           (order == channel_order(a) || order == channel_order(b));
}

double utc_ms() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

int main(int argc, char** argv) {
    if (const char* run = std::getenv("BENCH_MARKER_RUN")) {
        const int pair = std::atoi(run) % 2;
        kColourA = kPairs[pair][0];
        kColourB = kPairs[pair][1];
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s command [args...]\n", argv[0]);
        return 2;
    }
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) return 1;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const int x = screen->width_in_pixels - 2 * kSide;
    const int y = screen->height_in_pixels - 2 * kSide;
    // A managed window like any other program's, so capture UIs cover it.
    xcb_window_t marker = xcb_generate_id(c);
    const std::uint32_t values[] = {kColourA};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, marker, screen->root, x, y, kSide, kSide, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL,
                      values);
    // Placed where asked, without decorations.
    std::uint32_t hints[18] = {};
    hints[0] = 1 | 2;  // USPosition | USSize
    hints[1] = std::uint32_t(x);
    hints[2] = std::uint32_t(y);
    hints[3] = kSide;
    hints[4] = kSide;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, marker, XCB_ATOM_WM_NORMAL_HINTS,
                        XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
    auto intern = [&](const char* name) {
        auto cookie = xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name);
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(c, cookie, nullptr), &std::free);
        return reply ? reply->atom : XCB_NONE;
    };
    const xcb_atom_t motif = intern("_MOTIF_WM_HINTS");
    const std::uint32_t no_decorations[5] = {2, 0, 0, 0, 0};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, marker, motif, motif, 32, 5, no_decorations);
    xcb_map_window(c, marker);
    xcb_flush(c);

    auto read_pixel = [&]() -> Rgb {
        auto cookie = xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, x + kSide / 2,
                                    y + kSide / 2, 1, 1, ~0u);
        std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> reply(
            xcb_get_image_reply(c, cookie, nullptr), &std::free);
        if (!reply) return {0, 0, 0};
        const std::uint8_t* p = xcb_get_image_data(reply.get());
        return {p[2], p[1], p[0]};
    };
    bool flip = false;
    auto paint = [&] {
        flip = !flip;
        const std::uint32_t colour = flip ? kColourB : kColourA;
        xcb_change_window_attributes(c, marker, XCB_CW_BACK_PIXEL, &colour);
        xcb_clear_area(c, 0, marker, 0, 0, kSide, kSide);
        xcb_flush(c);
    };
    // Let the marker show before the clock starts.
    for (int i = 0; i < 100; ++i) {
        paint();
        usleep(2000);
    }

    const double trigger_utc = utc_ms();
    const auto start = Clock::now();
    pid_t child = 0;
    // The trigger may outlive us (`flameshot gui` lasts until its UI closes): it keeps none
    // of our output open, so a reader of our figures is never left waiting for it.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawnp(&child, argv[1], &actions, nullptr, argv + 1, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return 1;

    Clock::time_point run_start{};
    double run_start_utc = 0;
    Rgb last{-1, -1, -1};
    while (Clock::now() - start < kLimit) {
        paint();
        const Rgb p = read_pixel();
        const bool same = p.r == last.r && p.g == last.g && p.b == last.b;
        const bool dim = dimmed(p);
        if (!same || !dim) {
            run_start = Clock::now();
            run_start_utc = utc_ms();
        } else if (Clock::now() - run_start >= kStable) {
            // Not waited for: a trigger such as `flameshot gui` lasts until its UI closes.
            std::printf("%.1f %.1f %.1f\n", trigger_utc, run_start_utc,
                        std::chrono::duration<double, std::milli>(run_start - start).count());
            return 0;
        }
        last = p;
        usleep(1000);
    }
    std::fprintf(stderr, "no frozen dimmed frame within %lld s (last pixel %d,%d,%d)\n",
                 static_cast<long long>(kLimit.count()), last.r, last.g, last.b);
    return 1;
}
