// The floor for start-up figures: a bare GTK window with an empty web view that
// loads a blank page from a custom scheme. Prints the time from process start to
// the page's load, in milliseconds, then exits (BENCH_HOLD=1: stays). With
// BENCH_TOGGLE=1 the window starts hidden and SIGUSR1 shows or hides it: the floor
// for a resident overlay shown on request.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <fmt/format.h>

#include <unistd.h>

namespace {

void serve_blank(WebKitURISchemeRequest* request, gpointer) {
    static const char kPage[] = "<!doctype html><html><body></body></html>";
    GInputStream* stream = g_memory_input_stream_new_from_data(kPage, sizeof kPage - 1, nullptr);
    webkit_uri_scheme_request_finish(request, stream, sizeof kPage - 1, "text/html");
    g_object_unref(stream);
}

double ms_since_start() {
    // Process start from /proc/self/stat field 22 (clock ticks after boot).
    FILE* file = std::fopen("/proc/self/stat", "r");
    unsigned long long start_ticks = 0;
    if (file) {
        char buffer[4096];
        size_t n = std::fread(buffer, 1, sizeof buffer - 1, file);
        buffer[n] = 0;
        std::fclose(file);
        const char* p = std::strrchr(buffer, ')');
        int field = 2;
        while (p && *p && field < 22) {
            if (*p == ' ') ++field;
            ++p;
        }
        if (p) start_ticks = std::strtoull(p, nullptr, 10);
    }
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    double now_ms = now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
    return now_ms - start_ticks * 1000.0 / sysconf(_SC_CLK_TCK);
}

void on_load(WebKitWebView*, WebKitLoadEvent event, gpointer) {
    if (event != WEBKIT_LOAD_FINISHED) return;
    fmt::print("loaded_ms {:.1f}\n", ms_since_start());
    std::fflush(stdout);
    if (!g_getenv("BENCH_HOLD")) gtk_main_quit();
}

gboolean toggle(gpointer window) {
    if (gtk_widget_get_visible(GTK_WIDGET(window))) {
        gtk_widget_hide(GTK_WIDGET(window));
    } else {
        gtk_widget_show_all(GTK_WIDGET(window));
    }
    return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(context, "blank", serve_blank, nullptr, nullptr);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget* view = webkit_web_view_new_with_context(context);
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load), nullptr);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "blank://localhost/");
    if (g_getenv("BENCH_TOGGLE")) {
        gtk_widget_set_size_request(window, 800, 600);
        gtk_widget_show(view);
        g_unix_signal_add(SIGUSR1, toggle, window);
    } else {
        gtk_widget_show_all(window);
    }
    gtk_main();
    return 0;
}
