// Shows a picture (binary PPM) as the desktop: a window at the bottom of the stack over
// the whole screen, so captures in the benchmarks have real pixels to grab and compress.
// Usage: bench_desktop_picture picture.ppm   (runs until killed)

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <xcb/xcb.h>

// Reads the picture into memory, uploads it to a server-side pixmap and makes that the background
// of a window. The X server paints the background itself, so no event loop is needed. The window
// lasts only as long as the connection, which is why the process then sleeps for good.
int main(int argc, char** argv) {
    if (argc != 2) return 2;
    std::ifstream in(argv[1], std::ios::binary);
    std::string magic;
    int width = 0, height = 0, depth = 0;
    in >> magic >> width >> height >> depth;
    // Skips the single whitespace byte after the header; left in, it would shift every channel by
    // one.
    in.get();
    if (magic != "P6" || width <= 0 || height <= 0 || depth != 255) return 1;
    std::vector<unsigned char> rgb(std::size_t(width) * height * 3);
    in.read(reinterpret_cast<char*>(rgb.data()), std::streamsize(rgb.size()));

    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) return 1;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, screen->root_depth, pixmap, screen->root, width, height);
    xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, pixmap, 0, nullptr);
    // In bands that fit a request.
    const int rows = std::max(1, int(xcb_get_maximum_request_length(c) * 4 / (width * 4)) - 1);
    std::vector<unsigned char> band;
    // One row less than fits leaves room for the request header. At width 1920 and a limit of
    // 65535 four-byte units, 34 rows fit and 33 are sent.
    for (int y = 0; y < height; y += rows) {
        const int h = std::min(rows, height - y);
        band.resize(std::size_t(width) * h * 4);
        for (std::size_t i = 0; i < std::size_t(width) * h; ++i) {
            const unsigned char* p = &rgb[(std::size_t(y) * width) * 3 + i * 3];
            // PPM stores red first; the pixmap gets blue first, with a padding byte.
            band[i * 4] = p[2];
            band[i * 4 + 1] = p[1];
            band[i * 4 + 2] = p[0];
            band[i * 4 + 3] = 0;
        }
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, width, h, 0, y, 0,
                      screen->root_depth, std::uint32_t(band.size()), band.data());
    }
    xcb_window_t window = xcb_generate_id(c);
    // Values follow the order of the mask bits: background, then override-redirect, which keeps
    // the window manager out.
    const std::uint32_t values[] = {pixmap, 1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, width, height, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c, window);
    const std::uint32_t below = XCB_STACK_MODE_BELOW;
    xcb_configure_window(c, window, XCB_CONFIG_WINDOW_STACK_MODE, &below);
    xcb_flush(c);
    while (true) pause();
}
