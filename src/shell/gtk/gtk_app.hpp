#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include <webkit2/webkit2.h>

#include "shell/shell.hpp"

namespace shell::gtk {

class WebWindow;
class GtkTrayIcon;

// The events each window's page listens to, by window label.
using ListenerMap = std::map<std::string, std::set<std::string, std::less<>>, std::less<>>;

// The GTK 3 + WebKitGTK application: one main loop, one web context shared by
// every window, our own "app" scheme serving the packed pages and the command bridge.
class GtkApp final : public RunningApp {
  public:
    GtkApp(Builder builder, Context context, std::vector<std::string> argv);
    ~GtkApp() override;

    Result<void> init();

    bool is_main_thread() const override;
    void run_on_main(std::function<void()> task) override;
    void run_on_main_and_wait(std::function<void()> task) override;
    void post_delayed(std::chrono::milliseconds delay, std::function<void()> task) override;

    Result<std::shared_ptr<Window>> create_window(const WindowOptions& options) override;
    std::shared_ptr<Window> get_window(std::string_view label) override;
    std::vector<std::shared_ptr<Window>> windows() override;

    Result<void> emit(std::string_view event, const Json& payload) override;
    Result<void> emit_to(std::string_view label, std::string_view event,
                         const Json& payload) override;
    bool has_listener(std::string_view label, std::string_view event) override;
    Result<void> eval_script(std::string_view label, std::string script) override;
    void collect_page_garbage() override;
    Result<void> message_box(const std::string& title, const std::string& text) override;
    Result<std::optional<std::string>> save_file_dialog(const SaveFileDialog& dialog) override;
    ToolkitVersions toolkit_versions() const override;

    Result<std::shared_ptr<TrayIcon>> create_tray_icon(const TrayIconOptions& options) override;
    std::shared_ptr<TrayIcon> tray_by_id(std::string_view id) override;
    Result<MenuItem> menu_item(std::string id, std::string label, bool enabled,
                               std::string accelerator) override;
    void on_tray_icon_event(TrayIconHandler handler) override;
    void on_menu_event(MenuHandler handler) override;

    const Context& context() const override { return context_; }
    void exit(int code) override;
    void restart() override;
    int run(RunEventHandler on_run_event) override;

    // Runs an async function body in a window's page and hands back the JSON text
    // of its result (or the error). For tests and tools, on the main thread.
    void evaluate(std::string_view label, std::string body,
                  std::function<void(Result<std::string>)> done);

    // Bridge internals, used by the scheme handlers.
    void handle_scheme_request(WebKitURISchemeRequest* request, const std::string& scheme);
    std::shared_ptr<WebWindow> window_for_view(WebKitWebView* view);
    void on_window_event(WebWindow& window, WindowEvent& event);
    void on_listener_added(const std::string& label, const std::string& event);
    void forget_window(const std::string& label);
    // A view is going away: later views relate to another one that stays.
    void view_destroyed(WebKitWebView* view);
    void reset_listeners(const std::string& label);
    void add_listener(const std::string& label, const std::string& event);
    void remove_listener(const std::string& label, const std::string& event);
    // Every shell operation this application serves: its own and its plugins'.
    std::vector<std::string> served_operations() const;

  protected:
    std::shared_ptr<void> find_state(std::type_index type, const char* name) override;

  private:
    void handle_ipc(WebKitURISchemeRequest* request, const std::string& label, std::string command);
    void run_shell_operation(Invoke& invoke, ResponderPtr responder);
    Result<void> deliver(const std::string& label, std::string_view event, const Json& payload);
    void deliver_run_event(RunEventKind kind);

    Builder builder_;
    Context context_;
    std::vector<std::string> argv_;
    // Read at start: once an update has replaced the file, /proc/self/exe still names
    // the old one, and a restart must start the new.
    std::string executable_;
    std::thread::id main_thread_;
    WebKitWebContext* web_context_ = nullptr;
    WebKitWebView* first_view_ = nullptr;
    GMainLoop* loop_ = nullptr;
    int exit_code_ = 0;
    RunEventHandler on_run_event_;

    std::mutex windows_mutex_;
    std::map<std::string, std::shared_ptr<WebWindow>, std::less<>> windows_;
    ListenerMap listeners_;
    std::map<std::string, ShellOperation> plugin_operations_;
    std::vector<std::shared_ptr<GtkTrayIcon>> trays_;  // main thread only
    TrayIconHandler tray_icon_handler_;
    MenuHandler menu_handler_;
};

}  // namespace shell::gtk
