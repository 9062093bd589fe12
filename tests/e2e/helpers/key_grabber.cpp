// Another X client for the end-to-end tests: holds a key combination on the root
// window ("hold"), or says whether one is free to take ("probe").
//   key_grabber hold|probe KEYSYM [ctrl] [alt] [shift] [super]

#include <cstdio>
#include <cstring>
#include <string>

#include <X11/Xlib.h>
#include <unistd.h>

namespace {

int g_error = 0;
int on_error(Display*, XErrorEvent* event) {
    g_error = event->error_code;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s hold|probe KEYSYM [ctrl] [alt] [shift] [super]\n", argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return 2;
    unsigned int mods = 0;
    for (int i = 3; i < argc; ++i) {
        std::string mod = argv[i];
        if (mod == "ctrl") mods |= ControlMask;
        if (mod == "alt") mods |= Mod1Mask;
        if (mod == "shift") mods |= ShiftMask;
        if (mod == "super") mods |= Mod4Mask;
    }
    KeyCode code = XKeysymToKeycode(display, XStringToKeysym(argv[2]));
    if (code == 0) return 2;
    XSetErrorHandler(on_error);
    XGrabKey(display, code, mods, DefaultRootWindow(display), True, GrabModeAsync, GrabModeAsync);
    XSync(display, False);
    bool held = g_error == BadAccess;
    if (std::strcmp(argv[1], "probe") == 0) {
        std::puts(held ? "held" : "free");
        return 0;
    }
    if (held) {
        std::puts("held by someone else");
        return 1;
    }
    std::puts("holding");
    std::fflush(stdout);
    for (;;) pause();
}
