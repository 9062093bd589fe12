/*
 * Runs one GTK window with a WebKit page inside and lets other threads drive it. create builds the
 * widgets, connects their signals to static handlers and starts the load; most handlers turn a
 * signal into a window event for the app. Most setters go through on_main, which runs them at once
 * on the main thread and queues them from elsewhere, while the getters built on query wait for
 * their answer. window_ and view_ become null once the widgets are destroyed, so work that was
 * queued earlier tests window_ before touching GTK.
 */
#include "shell/gtk/web_window.hpp"

#include <algorithm>
#include <cmath>
#include <future>

#include <fmt/format.h>

#include <gdk/gdkx.h>

#include "base/log.hpp"
#include "shell/gtk/gtk_app.hpp"
#include "shell/gtk/window_styling.hpp"

namespace shell::gtk {
namespace {

constexpr std::string_view kTarget = "shell::window";
constexpr std::string_view kOrigin = "app://localhost/";

tl::unexpected<base::AppError> gone() {
    return base::fail(base::AppError::other("window is gone"));
}

// X11 carries window positions as 16-bit signed and sizes as 16-bit unsigned numbers;
// anything beyond is clamped before it is made whole.
constexpr int kMinCoordinate = -32768;
// The signed limit is used for sizes as well, so one upper bound serves both.
constexpr int kMaxPixels = 32767;

// The clamp comes before the cast, as a double outside the range of int has no defined conversion.
// The fraction is cut toward zero: 10.9 gives 10, and -40000 with the position limit gives -32768.
// Callers rule out NaN first, which a clamp cannot bring into range.
int to_pixels(double value, int low) {
    return static_cast<int>(std::clamp(value, static_cast<double>(low), double{kMaxPixels}));
}

tl::unexpected<base::AppError> not_finite(const char* what) {
    return base::fail(base::AppError::other(fmt::format("a window {} must be finite", what)));
}

bool starts_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// WebKit's shared-memory renderer, which this variable selects, paints a transparent page
// over everything beneath it in the same window; only the DMA-BUF one lets it show.
bool page_shows_what_is_beneath() {
    const char* disabled = g_getenv("WEBKIT_DISABLE_DMABUF_RENDERER");
    // Unset, empty and "0" leave the DMA-BUF renderer on; other text, even "false", counts as
    // disabled.
    return disabled == nullptr || *disabled == '\0' || std::string_view(disabled) == "0";
}

}  // namespace

// Hints and visual are set before the window is realized, and the signals are connected before the
// load starts, so that its first events are not missed. context is used only when there is no
// related view.
Result<std::shared_ptr<WebWindow>> WebWindow::create(GtkApp& app, WebKitWebContext* context,
                                                     WebKitWebView* related,
                                                     const WindowOptions& options) {
    std::shared_ptr<WebWindow> self(new WebWindow(app, options));
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    if (window == nullptr) return base::fail(base::AppError::other("cannot create a GTK window"));
    self->window_ = window;
    GtkWindow* gtk_window = GTK_WINDOW(window);
    gtk_window_set_title(gtk_window, options.title.c_str());
    gtk_window_set_decorated(gtk_window, options.decorations);
    gtk_window_set_keep_above(gtk_window, options.always_on_top);
    gtk_window_set_skip_taskbar_hint(gtk_window, options.skip_taskbar);
    gtk_window_set_skip_pager_hint(gtk_window, options.skip_taskbar);
    gtk_window_set_accept_focus(gtk_window, options.focus);
    gtk_window_set_default_size(gtk_window, static_cast<int>(options.width),
                                static_cast<int>(options.height));
    if (!options.resizable) {
        // A non-resizable GTK 3 window ignores resize requests; its size request rules.
        gtk_widget_set_size_request(window, static_cast<int>(options.width),
                                    static_cast<int>(options.height));
        gtk_window_set_resizable(gtk_window, FALSE);
    } else if (options.min_width > 0 || options.min_height > 0) {
        GdkGeometry hints{};
        hints.min_width = static_cast<int>(options.min_width);
        hints.min_height = static_cast<int>(options.min_height);
        gtk_window_set_geometry_hints(gtk_window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    if (options.centered) gtk_window_set_position(gtk_window, GTK_WIN_POS_CENTER);
    if (options.transparent) {
        GdkScreen* screen = gtk_widget_get_screen(window);
        // The visual cannot change once the window is realized. On a screen without an alpha
        // visual the window keeps its default one.
        if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) {
            gtk_widget_set_visual(window, visual);
        }
        // Keeps GTK from filling the window with the theme's background, which would hide the
        // transparency.
        gtk_widget_set_app_paintable(window, TRUE);
    }

    GtkWidget* view = nullptr;
    if (related != nullptr) {
        // A related view shares the other view's web process and takes its context from there.
        view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, nullptr));
    } else {
        WebKitUserContentManager* content = webkit_user_content_manager_new();
        view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                       "user-content-manager", content, nullptr));
        // The view holds a reference of its own by now.
        g_object_unref(content);
    }
    self->view_ = WEBKIT_WEB_VIEW(view);
    WebKitSettings* settings = webkit_web_view_get_settings(self->view_);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    // The page has a background of its own, which would otherwise cover the clear window.
    if (options.transparent) {
        GdkRGBA clear{0, 0, 0, 0};
        webkit_web_view_set_background_color(self->view_, &clear);
    }
    gtk_container_add(GTK_CONTAINER(window), view);
    if (options.backdrop && options.transparent && page_shows_what_is_beneath()) {
        // Painted as the window's own background, before the page on top of it.
        self->backdrop_allowed_ = true;
        g_signal_connect(window, "draw", G_CALLBACK(on_draw_backdrop), self.get());
    }
    self->connect_signals();

    // Realized now, so the X window exists (and can be styled) before the first show.
    gtk_widget_show(view);
    gtk_widget_realize(window);
    webkit_web_view_load_uri(self->view_, (std::string(kOrigin) + options.url).c_str());
    // The load has begun by now even for a window that stays hidden, so its page can be ready at
    // the first show.
    if (options.visible) gtk_widget_show(window);
    return self;
}

WebWindow::~WebWindow() {
    // The surface reads pixels owned by backdrop_. Destructor bodies run before members are
    // destroyed, so those pixels are still there.
    if (backdrop_surface_ != nullptr) cairo_surface_destroy(backdrop_surface_);
}

// Tears the window down without telling the app: the handlers are cut first, so on_destroy does
// not run and no event goes out. The fields are cleared before the destroy call, so code reached
// from it already finds the window gone. A second call does nothing.
void WebWindow::release() {
    if (window_ == nullptr) return;
    GtkWidget* window = window_;
    g_signal_handlers_disconnect_by_data(view_, this);
    g_signal_handlers_disconnect_by_data(window, this);
    window_ = nullptr;
    view_ = nullptr;
    gtk_widget_destroy(window);
}

// The handlers get this as a plain pointer that holds no reference, so the object has to outlive
// the widgets or be cut loose by release.
void WebWindow::connect_signals() {
    g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
    g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus_in), this);
    g_signal_connect(window_, "focus-out-event", G_CALLBACK(on_focus_out), this);
    g_signal_connect(window_, "notify::scale-factor", G_CALLBACK(on_scale_factor), this);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(view_, "context-menu", G_CALLBACK(on_context_menu), this);
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
}

gboolean WebWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
    auto* window = static_cast<WebWindow*>(self);
    WindowEvent event{WindowEventKind::CloseRequested};
    window->app_.on_window_event(*window, event);
    // TRUE stops GTK here; on FALSE its default handling destroys the window, which leads to
    // on_destroy.
    return event.prevent_close ? TRUE : FALSE;
}

// The order is fixed. The app hears of the view while its pointer is still held, the fields are
// cleared before the event so that handlers find the window gone, and the label is copied because
// the last call may free options_ along with this object.
void WebWindow::on_destroy(GtkWidget*, gpointer self) {
    auto* window = static_cast<WebWindow*>(self);
    window->app_.view_destroyed(window->view_);
    window->window_ = nullptr;
    window->view_ = nullptr;
    WindowEvent event{WindowEventKind::Destroyed};
    std::string label = window->options_.label;
    window->app_.on_window_event(*window, event);
    window->app_.forget_window(label);  // may release the last reference
}

gboolean WebWindow::on_focus_in(GtkWidget*, GdkEvent*, gpointer self) {
    auto* window = static_cast<WebWindow*>(self);
    WindowEvent event{WindowEventKind::Focused};
    window->app_.on_window_event(*window, event);
    // FALSE lets GTK go on with its own focus handling, which the page depends on.
    return FALSE;
}

gboolean WebWindow::on_focus_out(GtkWidget*, GdkEvent*, gpointer self) {
    auto* window = static_cast<WebWindow*>(self);
    WindowEvent event{WindowEventKind::Unfocused};
    window->app_.on_window_event(*window, event);
    return FALSE;
}

void WebWindow::on_scale_factor(GObject*, GParamSpec*, gpointer self) {
    auto* window = static_cast<WebWindow*>(self);
    WindowEvent event{WindowEventKind::ScaleFactorChanged};
    window->app_.on_window_event(*window, event);
}

// TRUE tells WebKit that the decision has been made here; FALSE leaves it to WebKit's default,
// which is also what happens to response decisions. Requests for a new window are ignored whatever
// their address.
gboolean WebWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer self) {
    auto* window = static_cast<WebWindow*>(self);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(navigation);
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = webkit_uri_request_get_uri(request);
    if (uri == nullptr || !starts_with(uri, kOrigin)) {
        logging::warn(kTarget, "Refused navigation of window {} away from the app: {}",
                      window->options_.label, uri ? uri : "");
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    return FALSE;
}

void WebWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    auto* window = static_cast<WebWindow*>(self);
    // A new document has none of the old one's listeners.
    if (event == WEBKIT_LOAD_STARTED) window->app_.reset_listeners(window->options_.label);
    if (event == WEBKIT_LOAD_FINISHED)
        logging::debug(kTarget, "Page loaded in window {}", window->options_.label);
}

// Only an event goes out: the window and its view stay as they are.
void WebWindow::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                          gpointer self) {
    auto* window = static_cast<WebWindow*>(self);
    WindowEvent event{WindowEventKind::PageGone};
    window->app_.on_window_event(*window, event);
}

gboolean WebWindow::on_draw_backdrop(GtkWidget*, cairo_t* cr, gpointer self) {
    auto* window = static_cast<WebWindow*>(self);
    if (window->backdrop_surface_ == nullptr) return FALSE;
    // SOURCE replaces what is there, alpha included, instead of blending with it, so the part of
    // the window outside the picture turns clear. FALSE at the end lets GTK go on to draw the page
    // on top.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, window->backdrop_surface_, 0, 0);
    cairo_paint(cr);
    return FALSE;
}

gboolean WebWindow::on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                    WebKitHitTestResult*, gpointer) {
    return TRUE;  // no browser menu on any page
}

// On the main thread the caller gets the setter's own result; from another thread success means
// only that the request was queued. request can count on window_ being set when it runs.
Result<void> WebWindow::on_main(const char* operation,
                                std::function<Result<void>(WebWindow&)> request) {
    if (app_.is_main_thread()) {
        if (window_ == nullptr) return gone();
        return request(*this);
    }
    // Queued in order; the caller does not wait for a setter, so a failure is logged here,
    // where it happens, and the call answers only that it was queued.
    app_.run_on_main([self = app_.get_window(options_.label), label = options_.label, operation,
                      request = std::move(request)] {
        // self keeps the object alive until this has run. An unknown label gives a null pointer,
        // and a window destroyed while the request waited has a null window_; both end as "window
        // is gone".
        auto* window = dynamic_cast<WebWindow*>(self.get());
        Result<void> done = window && window->window_ ? request(*window) : gone();
        if (!done)
            logging::warn(kTarget, "Window {}: {} failed: {}", label, operation, done.error());
    });
    return {};
}

// Blocks a calling thread until the main thread has run request, as a getter has nothing to return
// before that.
template <class T>
Result<T> WebWindow::query(std::function<Result<T>(const WebWindow&)> request) const {
    if (app_.is_main_thread()) {
        if (window_ == nullptr) return gone();
        return request(*this);
    }
    // Starts as the error and is overwritten only if the window still exists. The lambda may
    // capture by reference because this frame stays until the wait is over.
    Result<T> answer = gone();
    app_.run_on_main_and_wait([&] {
        if (window_ != nullptr) answer = request(*this);
    });
    return answer;
}

Result<void> WebWindow::show() {
    return on_main("show", [](WebWindow& w) -> Result<void> {
        gtk_widget_show(w.window_);
        // Keep-above and the input shape are lost by some window managers on map.
        gtk_window_set_keep_above(GTK_WINDOW(w.window_), w.options_.always_on_top);
        // on_main runs this nested call at once, being on the main thread already.
        if (w.ignore_cursor_) (void)w.set_ignore_cursor_events(true);
        return {};
    });
}

Result<void> WebWindow::hide() {
    return on_main("hide", [](WebWindow& w) -> Result<void> {
        bool mapped = gtk_widget_get_mapped(w.window_);
        int x = 0;
        int y = 0;
        // Read before the hide, while the place given by the window manager is still known. A
        // window that was not mapped is not moved afterwards.
        if (mapped) gtk_window_get_position(GTK_WINDOW(w.window_), &x, &y);
        gtk_widget_hide(w.window_);
        // A window mapped again without a position of its own is placed anew by the
        // window manager; moving it while unmapped keeps it where it was.
        if (mapped) gtk_window_move(GTK_WINDOW(w.window_), x, y);
        // Sent now: a screen read may follow before the main loop turns again.
        gdk_display_flush(gtk_widget_get_display(w.window_));
        return {};
    });
}

// Asks the app just as on_delete does, because gtk_widget_destroy sends no delete-event of its
// own.
Result<void> WebWindow::close() {
    return on_main("close", [](WebWindow& w) -> Result<void> {
        WindowEvent event{WindowEventKind::CloseRequested};
        w.app_.on_window_event(w, event);
        // The event handler may itself have destroyed the window, so window_ is tested again.
        if (!event.prevent_close && w.window_ != nullptr) gtk_widget_destroy(w.window_);
        return {};
    });
}

// Sends no CloseRequested, so the app cannot prevent it. The second of two queued calls finds
// window_ null and does nothing.
Result<void> WebWindow::destroy() {
    // Always queued, also on the main thread: callers may still be inside a handler.
    app_.run_on_main([self = app_.get_window(options_.label)] {
        if (auto* window = dynamic_cast<WebWindow*>(self.get()); window && window->window_) {
            gtk_widget_destroy(window->window_);
        }
    });
    return {};
}

Result<void> WebWindow::set_focus() {
    return on_main("set_focus", [](WebWindow& w) -> Result<void> {
        // This also shows a hidden window and raises it. The grab that follows gives the page the
        // keys within the window.
        gtk_window_present_with_time(GTK_WINDOW(w.window_), GDK_CURRENT_TIME);
        gtk_widget_grab_focus(GTK_WIDGET(w.view_));
        return {};
    });
}

Result<void> WebWindow::set_always_on_top(bool on_top) {
    return on_main("set_always_on_top", [on_top](WebWindow& w) -> Result<void> {
        // Stored because show applies it again after the window is mapped.
        w.options_.always_on_top = on_top;
        gtk_window_set_keep_above(GTK_WINDOW(w.window_), on_top);
        return {};
    });
}

Result<void> WebWindow::set_ignore_cursor_events(bool ignore) {
    return on_main("set_ignore_cursor_events", [ignore](WebWindow& w) -> Result<void> {
        // Stored before the test below, so that show can apply it even if the window is not
        // realized yet.
        w.ignore_cursor_ = ignore;
        GdkWindow* gdk_window = gtk_widget_get_window(w.window_);
        if (gdk_window == nullptr)
            return base::fail(base::AppError::other("window is not realized"));
        if (ignore) {
            // An empty input shape lets every click through to the windows below.
            cairo_region_t* empty = cairo_region_create();
            gdk_window_input_shape_combine_region(gdk_window, empty, 0, 0);
            cairo_region_destroy(empty);
        } else {
            // A null region removes the shape, and the whole window takes input again.
            gdk_window_input_shape_combine_region(gdk_window, nullptr, 0, 0);
        }
        return {};
    });
}

Result<void> WebWindow::set_position(Position position) {
    // Checked on the calling thread, so the caller gets this error itself; inside a queued request
    // it would only reach the log.
    if (!std::isfinite(position.x) || !std::isfinite(position.y)) return not_finite("position");
    return on_main("set_position", [position](WebWindow& w) -> Result<void> {
        gtk_window_move(GTK_WINDOW(w.window_), to_pixels(position.x, kMinCoordinate),
                        to_pixels(position.y, kMinCoordinate));
        return {};
    });
}

Result<void> WebWindow::set_size(Size size) {
    if (!std::isfinite(size.width) || !std::isfinite(size.height)) return not_finite("size");
    return on_main("set_size", [size](WebWindow& w) -> Result<void> {
        // Sizes start at 1, because X11 has no empty windows: both 0.4 and -5 give 1.
        int width = to_pixels(size.width, 1);
        int height = to_pixels(size.height, 1);
        w.options_.width = width;
        w.options_.height = height;
        // On a resizable window a size request would act as a minimum and keep the user from
        // making it smaller.
        if (!w.options_.resizable) gtk_widget_set_size_request(w.window_, width, height);
        gtk_window_resize(GTK_WINDOW(w.window_), width, height);
        return {};
    });
}

Result<void> WebWindow::start_dragging(std::optional<Position> from) {
    if (from && (!std::isfinite(from->x) || !std::isfinite(from->y))) return not_finite("position");
    return on_main("start_dragging", [from](WebWindow& w) -> Result<void> {
        GdkDisplay* display = gtk_widget_get_display(w.window_);
        GdkSeat* seat = gdk_display_get_default_seat(display);
        GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
        if (pointer == nullptr) return base::fail(base::AppError::other("no pointer device"));
        int x = 0;
        int y = 0;
        // These are root window coordinates, which the drag call below takes as well.
        gdk_device_get_position(pointer, nullptr, &x, &y);
        if (from) {
            // The move starts where the press was, not where the pointer has got to by
            // now: the window catches up with the pointer and then follows it exactly.
            x = to_pixels(from->x, kMinCoordinate);
            y = to_pixels(from->y, kMinCoordinate);
        }
        // From here the window manager moves the window, taking button 1, the left one, as held
        // down.
        gtk_window_begin_move_drag(GTK_WINDOW(w.window_), 1, x, y, GDK_CURRENT_TIME);
        return {};
    });
}

Result<void> WebWindow::set_title(const std::string& title) {
    return on_main("set_title", [title](WebWindow& w) -> Result<void> {
        gtk_window_set_title(GTK_WINDOW(w.window_), title.c_str());
        return {};
    });
}

// Clears only the page's background. The window's visual is left alone, so what lies behind shows
// through only if create gave it one with alpha.
Result<void> WebWindow::set_background_transparent() {
    return on_main("set_background_transparent", [](WebWindow& w) -> Result<void> {
        GdkRGBA clear{0, 0, 0, 0};
        webkit_web_view_set_background_color(w.view_, &clear);
        return {};
    });
}

Result<void> WebWindow::set_icon(const Image& icon) {
    if (icon.width == 0 || icon.height == 0 ||
        icon.rgba.size() != static_cast<std::size_t>(icon.width) * icon.height * 4) {
        return base::fail(base::AppError::other("the icon image is empty or malformed"));
    }
    // The image is captured by value, since the caller's own may be gone when a queued request
    // runs.
    return on_main("set_icon", [icon](WebWindow& w) -> Result<void> {
        // g_bytes_new copies the pixels, so the icon the window keeps does not depend on the
        // captured image. The two unrefs drop only the references held here.
        GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
        GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(
            bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
            static_cast<int>(icon.height), static_cast<int>(icon.width * 4));
        g_bytes_unref(bytes);
        gtk_window_set_icon(GTK_WINDOW(w.window_), pixbuf);
        g_object_unref(pixbuf);
        return {};
    });
}

// Works only where create connected on_draw_backdrop. A null picture passes the checks and takes
// the backdrop away.
Result<void> WebWindow::set_backdrop(std::shared_ptr<const Backdrop> picture) {
    if (!backdrop_allowed_) {
        return base::fail(base::AppError::other("this window's page would cover a backdrop"));
    }
    // The rows must be packed at four bytes a pixel: 1920 by 1080 needs 8294400 bytes. The limit
    // on each side also keeps the casts to int and the row length below in range.
    if (picture && (picture->width == 0 || picture->height == 0 ||
                    picture->width > std::uint32_t(kMaxPixels) ||
                    picture->height > std::uint32_t(kMaxPixels) ||
                    picture->bgrx.size() != std::size_t(picture->width) * picture->height * 4)) {
        return base::fail(base::AppError::other("the backdrop picture is empty or malformed"));
    }
    return on_main("set_backdrop", [picture = std::move(picture)](WebWindow& w) -> Result<void> {
        // The old surface reads the old picture's memory, so it goes before backdrop_ releases
        // that. backdrop_ then keeps the new pixels alive for as long as the new surface points at
        // them.
        if (w.backdrop_surface_ != nullptr) cairo_surface_destroy(w.backdrop_surface_);
        w.backdrop_surface_ = nullptr;
        w.backdrop_ = picture;
        if (picture) {
            // Cairo's RGB24 is the same four bytes a pixel, read in place.
            const int width = static_cast<int>(picture->width);
            w.backdrop_surface_ = cairo_image_surface_create_for_data(
                const_cast<unsigned char*>(picture->bgrx.data()), CAIRO_FORMAT_RGB24, width,
                static_cast<int>(picture->height), width * 4);
            const double scale = gtk_widget_get_scale_factor(w.window_);
            // Maps one picture pixel to one device pixel: at scale 2 a picture 3840 pixels wide
            // covers 1920 units of the window.
            cairo_surface_set_device_scale(w.backdrop_surface_, scale, scale);
        }
        gtk_widget_queue_draw(w.window_);
        return {};
    });
}

Result<void> WebWindow::set_theme(Theme theme) {
    return on_main("set_theme", [theme](WebWindow& w) -> Result<void> {
        return set_frame_theme(w.window_, theme);
    });
}

Result<void> WebWindow::keep_tool_window() {
    return on_main("keep_tool_window",
                   [](WebWindow& w) -> Result<void> { return keep_off_taskbar(w.window_); });
}

namespace {

// One wait for the next paint of a window's frame clock; freed with its signal handler.
struct PaintWait {
    std::promise<void> painted;
    gulong handler = 0;
};

void on_after_paint(GdkFrameClock* clock, gpointer data) {
    auto* wait = static_cast<PaintWait*>(data);
    // The drawing went out on GDK's connection: the round trip has the server carry it out.
    gdk_display_sync(gdk_display_get_default());
    wait->painted.set_value();
    // Disconnecting makes this a one-time handler and lets go of wait, which must not be touched
    // afterwards. The waiting thread has been woken by then.
    g_signal_handler_disconnect(clock, wait->handler);
}

}  // namespace

// Sets up a one-time handler on the main thread and then sleeps here until it reports. A window
// that is destroyed, not mapped or without a frame clock has no paint to wait for and counts as
// success.
Result<void> WebWindow::wait_for_paint(std::chrono::milliseconds timeout) {
    if (app_.is_main_thread()) {
        return base::fail(base::AppError::other("waiting for a paint would stall the main loop"));
    }
    std::future<void> painted;
    bool unmapped = false;
    app_.run_on_main_and_wait([&] {
        if (window_ == nullptr || !gtk_widget_get_mapped(window_)) {
            unmapped = true;
            return;
        }
        GdkFrameClock* clock = gtk_widget_get_frame_clock(window_);
        if (clock == nullptr) {
            unmapped = true;
            return;
        }
        auto* wait = new PaintWait;
        // Taken before the handler is connected, since wait belongs to the handler from then on.
        painted = wait->painted.get_future();
        wait->handler = g_signal_connect_data(
            clock, "after-paint", G_CALLBACK(on_after_paint), wait,
            [](gpointer data, GClosure*) { delete static_cast<PaintWait*>(data); },
            GConnectFlags(0));
        // The page's newest frame is drawn with the window, whatever part it changed.
        gtk_widget_queue_draw(window_);
    });
    if (unmapped) return {};
    // After a timeout the handler stays connected and fires at the next paint. It still owns its
    // promise, so setting the value does no harm with nobody waiting.
    if (painted.wait_for(timeout) != std::future_status::ready) {
        return base::fail(base::AppError::other("the window did not paint in time"));
    }
    return {};
}

// Waits for the result from any thread instead of going through on_main, so that success means the
// opacity has been sent to the server and not just queued.
Result<void> WebWindow::set_opacity(double opacity) {
    Result<void> answer = gone();
    auto apply = [&] {
        if (window_ == nullptr) return;
        if (!gdk_screen_is_composited(gtk_widget_get_screen(window_))) {
            answer = base::fail(base::AppError::other("no compositor shows window opacity"));
            return;
        }
        GdkWindow* gdk = gtk_widget_get_window(window_);
        // A window that is not realized leaves answer as it was, so it gives the same error as a
        // destroyed one.
        if (gdk == nullptr) return;
        // On the window itself: the widget's opacity would also repaint the whole page.
        gdk_window_set_opacity(gdk, std::clamp(opacity, 0.0, 1.0));
        // Sent now: a screen read follows before the main loop turns again.
        gdk_display_flush(gtk_widget_get_display(window_));
        answer = {};
    };
    if (app_.is_main_thread())
        apply();
    else
        app_.run_on_main_and_wait(apply);
    return answer;
}

// Tells whether the window has been asked to show. One that is covered by others or minimised
// still counts as visible.
Result<bool> WebWindow::is_visible() const {
    return query<bool>([](const WebWindow& w) -> Result<bool> {
        return gtk_widget_get_visible(w.window_) != FALSE;
    });
}

Result<bool> WebWindow::is_focused() const {
    return query<bool>([](const WebWindow& w) -> Result<bool> {
        return gtk_window_has_toplevel_focus(GTK_WINDOW(w.window_)) != FALSE;
    });
}

Result<double> WebWindow::scale_factor() const {
    return query<double>([](const WebWindow& w) -> Result<double> {
        return static_cast<double>(gtk_widget_get_scale_factor(w.window_));
    });
}

Result<Position> WebWindow::outer_position() const {
    return query<Position>([](const WebWindow& w) -> Result<Position> {
        int x = 0;
        int y = 0;
        gtk_window_get_position(GTK_WINDOW(w.window_), &x, &y);
        // GTK counts in logical units; the product is in device pixels, so an x of 100 at scale 2
        // gives 200.
        double scale = gtk_widget_get_scale_factor(w.window_);
        return Position{x * scale, y * scale};
    });
}

Result<Size> WebWindow::inner_size() const {
    return query<Size>([](const WebWindow& w) -> Result<Size> {
        int width = 0;
        int height = 0;
        // This is the size without the window manager's frame. It is scaled like the position: 800
        // by 600 at scale 2 gives 1600 by 1200.
        gtk_window_get_size(GTK_WINDOW(w.window_), &width, &height);
        double scale = gtk_widget_get_scale_factor(w.window_);
        return Size{width * scale, height * scale};
    });
}

Result<std::string> WebWindow::url() const {
    return query<std::string>([](const WebWindow& w) -> Result<std::string> {
        const char* uri = webkit_web_view_get_uri(w.view_);
        // WebKit gives null while the view has no address, which becomes an empty string.
        return std::string(uri ? uri : "");
    });
}

// 0 stands for no X11 window: it is destroyed, not realized yet, or GDK runs on another backend.
// The fields are read directly, without a hop to the main thread.
std::uint64_t WebWindow::native_id() const {
    if (window_ == nullptr) return 0;
    GdkWindow* gdk_window = gtk_widget_get_window(window_);
    if (gdk_window == nullptr || !GDK_IS_X11_WINDOW(gdk_window)) return 0;
    return gdk_x11_window_get_xid(gdk_window);
}

}  // namespace shell::gtk
