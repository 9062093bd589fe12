// Another X client for the end-to-end tests: reads one pixel of the root window about
// every millisecond for a while and prints the darkest red, green and blue it saw, so a
// frame shown for a moment is not missed between two screenshots.
//   pixel_watch X Y MILLISECONDS

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s X Y MILLISECONDS\n", argv[0]);
        return 2;
    }
    const int x = std::atoi(argv[1]);
    const int y = std::atoi(argv[2]);
    const auto span = std::chrono::milliseconds(std::atoi(argv[3]));
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return 2;
    const Window root = DefaultRootWindow(display);
    int low[3] = {255, 255, 255};
    long samples = 0;
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) {
        XImage* image = XGetImage(display, root, x, y, 1, 1, AllPlanes, ZPixmap);
        if (image != nullptr) {
            const unsigned long p = XGetPixel(image, 0, 0);
            const int rgb[3] = {int((p >> 16) & 0xff), int((p >> 8) & 0xff), int(p & 0xff)};
            for (int i = 0; i < 3; ++i) low[i] = std::min(low[i], rgb[i]);
            ++samples;
            XDestroyImage(image);
        }
        usleep(1000);
    }
    XCloseDisplay(display);
    if (samples == 0) return 1;
    std::printf("%d %d %d\n", low[0], low[1], low[2]);
    return 0;
}
