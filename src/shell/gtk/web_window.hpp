/*
 * Declares a top-level GTK window around one WebKit view, behind the shared Window interface.
 * Construction goes through create(), and GTK and WebKit events arrive at static handlers that get
 * the object back from their user-data pointer. The C++ object and the GTK window have separate
 * lifetimes: window_ is null while there is no widget, and is_alive() tests just that.
 */
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/shell.hpp"

namespace shell::gtk {

class GtkApp;

class WebWindow final : public Window {
  public:
    // Main thread only. The first view of the process passes related = nullptr;
    // every later one shares its web process.
    static Result<std::shared_ptr<WebWindow>> create(GtkApp& app, WebKitWebContext* context,
                                                     WebKitWebView* related,
                                                     const WindowOptions& options);
    ~WebWindow() override;

    const std::string& label() const override { return options_.label; }
    Result<void> show() override;
    Result<void> hide() override;
    Result<void> close() override;
    Result<void> destroy() override;
    Result<void> set_focus() override;
    Result<void> set_always_on_top(bool on_top) override;
    Result<void> set_ignore_cursor_events(bool ignore) override;
    Result<void> set_position(Position position) override;
    Result<void> set_size(Size size) override;
    Result<void> start_dragging(std::optional<Position> from) override;
    Result<void> set_title(const std::string& title) override;
    Result<void> set_background_transparent() override;
    Result<void> set_theme(Theme theme) override;
    Result<void> keep_tool_window() override;
    Result<void> wait_for_paint(std::chrono::milliseconds timeout) override;
    Result<void> set_opacity(double opacity) override;
    Result<bool> is_visible() const override;
    Result<bool> is_focused() const override;
    Result<double> scale_factor() const override;
    Result<Position> outer_position() const override;
    Result<Size> inner_size() const override;
    Result<std::string> url() const override;
    std::uint64_t native_id() const override;
    Result<void> set_icon(const Image& icon) override;
    Result<void> set_backdrop(std::shared_ptr<const Backdrop> picture) override;

    // Borrowed pointer, with no reference added; a caller that keeps it beyond the window's life
    // must take its own with g_object_ref.
    WebKitWebView* view() const { return view_; }
    bool is_alive() const { return window_ != nullptr; }
    // The application goes away first: its handlers are cut and the window destroyed.
    void release();

  private:
    // Private, so std::make_shared cannot reach it. It creates no widgets: a fresh object has a
    // null window_ and is not alive until one is set.
    WebWindow(GtkApp& app, WindowOptions options) : app_(app), options_(std::move(options)) {}
    void connect_signals();
    // Runs a window request on the main thread: inline there, else queued (a failure is
    // then logged under the operation's name).
    Result<void> on_main(const char* operation, std::function<Result<void>(WebWindow&)> request);
    // The request gets a const WebWindow, so a read cannot change the window's own fields.
    template <class T>
    Result<T> query(std::function<Result<T>(const WebWindow&)> request) const;

    // TRUE stops GTK's default answer to a close request, which is to destroy the window; FALSE
    // lets that go ahead.
    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
    static void on_destroy(GtkWidget*, gpointer self);
    static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer self);
    static void on_scale_factor(GObject*, GParamSpec*, gpointer self);
    // TRUE tells WebKit that the decision is handled here, FALSE leaves it to WebKit's default.
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*,
                                     WebKitPolicyDecisionType, gpointer self);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer self);
    static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                          gpointer self);
    // TRUE would end the draw emission and keep the child widgets, the page among them, from being
    // painted; FALSE lets them draw on top.
    static gboolean on_draw_backdrop(GtkWidget*, cairo_t*, gpointer self);
    // TRUE suppresses the page's context menu, FALSE shows it.
    static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                    WebKitHitTestResult*, gpointer);

    // A reference, so the GtkApp has to outlive each window made with it.
    GtkApp& app_;
    WindowOptions options_;
    GtkWidget* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    bool ignore_cursor_ = false;
    // Beneath the page, in the same window: only where the page lets it show.
    bool backdrop_allowed_ = false;
    // Shared and const: other holders may use the same picture, and it cannot be altered from
    // here.
    std::shared_ptr<const Backdrop> backdrop_;
    // A counted cairo object behind a raw pointer: nothing frees it by itself, so replacing or
    // dropping it needs cairo_surface_destroy, which accepts null.
    cairo_surface_t* backdrop_surface_ = nullptr;
};

}  // namespace shell::gtk
