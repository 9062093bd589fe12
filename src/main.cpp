#include <string>
#include <vector>

#include <X11/Xlib.h>

#include "app/startup.hpp"
#include "platform/x11/global_keys.hpp"
#include "shell/gtk/backend.hpp"

int main(int argc, char** argv) {
    // Worker threads open display connections of their own.
    XInitThreads();
    shell::gtk::GtkBackend backend(std::vector<std::string>(argv, argv + argc));
    app::run(backend, shell::packed_pages(), platform::x11::open_global_keys());
}
