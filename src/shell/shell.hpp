#pragma once

// The desktop shell as the core sees it: windows by label, the command bridge,
// the event bus, URI schemes, managed state, plugins and the event loop. The
// GTK/WebKitGTK backend lives in gtk/; core code includes only this header.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.hpp"
#include "base/uninitialized.hpp"
#include "shell/context.hpp"

namespace shell {

class App;
class HttpClient;

using Json = nlohmann::json;
using Bytes = std::vector<std::uint8_t>;
using base::Result;

// Request bodies may carry a whole 8K RGBA frame (7680 x 4320 x 4 = 132,710,400
// bytes); anything past 160 MiB is refused before it is read.
inline constexpr std::size_t kMaxRequestBody = 160u * 1024u * 1024u;

// The look a window's frame is asked to take.
enum class Theme { Dark, Light };

struct Position {
    double x = 0;
    double y = 0;
};
struct Size {
    double width = 0;
    double height = 0;
};

// A still picture in the desktop's own pixel order: rows top to bottom, four bytes a pixel
// (blue, green, red, unused), no padding; physical pixels.
struct Backdrop {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t, base::UninitializedAllocator<std::uint8_t>> bgrx;
};

class Window {
  public:
    virtual ~Window() = default;
    virtual const std::string& label() const = 0;

    // Every operation runs on the main thread: inline there, queued from any
    // other thread. Getters wait for the answer; a queued setter answers only that it
    // was queued, and its failure is logged where it happens. Positions and sizes are
    // logical; they must be finite and are clamped to what the display can place.
    virtual Result<void> show() = 0;
    virtual Result<void> hide() = 0;
    virtual Result<void> close() = 0;
    virtual Result<void> destroy() = 0;
    virtual Result<void> set_focus() = 0;
    virtual Result<void> set_always_on_top(bool on_top) = 0;
    virtual Result<void> set_ignore_cursor_events(bool ignore) = 0;
    virtual Result<void> set_position(Position position) = 0;
    virtual Result<void> set_size(Size size) = 0;
    // The window manager moves the window with the pointer from `from` (logical screen
    // pixels, where the drag began; the pointer's position when none), so the point
    // grabbed there stays under the pointer.
    virtual Result<void> start_dragging(std::optional<Position> from) = 0;
    virtual Result<void> set_title(const std::string& title) = 0;
    virtual Result<void> set_background_transparent() = 0;
    // Asks the window manager to draw the frame dark or light; the page inside keeps
    // its own colour scheme.
    virtual Result<void> set_theme(Theme theme) = 0;
    // Off the taskbar and the pager for the window's whole life: re-applied on every
    // map and whenever another client takes it away.
    virtual Result<void> keep_tool_window() = 0;
    // Blocks until the window has drawn what its page last handed over and the display
    // server holds that drawing, or until the timeout. Never on the main thread, whose
    // loop does the drawing.
    virtual Result<void> wait_for_paint(std::chrono::milliseconds timeout) {
        (void)timeout;
        return {};
    }
    // How much of the window the composed screen shows, 0 (none) to 1, while it stays
    // mapped; fails where no compositor would honour it.
    virtual Result<void> set_opacity(double opacity) {
        (void)opacity;
        return base::fail(base::AppError::other("window opacity is not supported"));
    }

    virtual Result<bool> is_visible() const = 0;
    virtual Result<bool> is_focused() const = 0;
    virtual Result<double> scale_factor() const = 0;
    virtual Result<Position> outer_position() const = 0;  // physical pixels
    virtual Result<Size> inner_size() const = 0;          // physical pixels
    virtual Result<std::string> url() const = 0;
    // Platform window id (an X window) for the platform layer; 0 while unrealized.
    virtual std::uint64_t native_id() const = 0;
    virtual Result<void> set_icon(const Image&) {
        return base::fail(base::AppError::other("window icons are not supported"));
    }
    // Paints the picture beneath the page, its top-left pixel at the window's top-left
    // corner, one picture pixel per device pixel; null takes it away. Fails where nothing
    // would show it (the page would paint over it), so the caller shows the picture
    // another way.
    virtual Result<void> set_backdrop(std::shared_ptr<const Backdrop> picture) {
        (void)picture;
        return base::fail(base::AppError::other("window backdrops are not supported"));
    }
};

// --- tray ------------------------------------------------------------------------
// One entry of a tray menu. The accelerator only labels the item; built through
// App::menu_item, which refuses an accelerator text the menu cannot show.
struct MenuItem {
    std::string id;
    std::string label;
    bool enabled = true;
    std::string accelerator;
    bool separator = false;

    static MenuItem make_separator() { return MenuItem{{}, {}, true, {}, true}; }
    bool operator==(const MenuItem&) const = default;
};
using Menu = std::vector<MenuItem>;

enum class TrayEventKind { Click, DoubleClick, Enter, Move, Leave };
enum class MouseButton { Left, Right, Middle };
struct TrayIconEvent {
    std::string id;
    TrayEventKind kind = TrayEventKind::Click;
    MouseButton button = MouseButton::Left;
    bool released = true;  // for clicks: the button went up
};

struct TrayIconOptions {
    std::string id;
    std::optional<Image> icon;
    std::string tooltip;
    bool menu_on_left_click = true;
};

class TrayIcon {
  public:
    virtual ~TrayIcon() = default;
    virtual const std::string& id() const = 0;
    // Main thread only, like every tray operation.
    virtual Result<void> set_menu(const Menu& menu) = 0;
    virtual Result<void> set_tooltip(const std::string& tooltip) = 0;
    virtual Result<void> set_icon(const Image& icon) = 0;
    virtual Result<void> set_visible(bool visible) = 0;
};

using TrayIconHandler = std::function<void(App&, const TrayIconEvent&)>;
using MenuHandler = std::function<void(App&, const std::string& item_id)>;

struct SaveFileDialog {
    std::string title;
    std::string filter_name;  // e.g. "JSON"
    std::string extension;    // without the dot
    std::string default_name;
};

struct ToolkitVersions {
    std::optional<std::string> web_view;
    std::optional<std::string> toolkit;
};

// One call of a named command by a page.
struct Invoke {
    std::string command;
    std::variant<Json, Bytes> payload;
    // The JSON body as the page sent it, for readers that must see repeated keys.
    std::string json_text;
    std::map<std::string, std::string> headers;  // lower-case names
    std::string window_label;                    // the calling window, from the bridge
    bool has_bytes() const { return std::holds_alternative<Bytes>(payload); }
};

// Takes exactly one reply; usable from any thread, later than the handler's return.
class Responder {
  public:
    virtual ~Responder() = default;
    virtual void resolve(Json value) = 0;
    // A reply already written as JSON text: its members reach the page in their order.
    virtual void resolve_json_text(std::string text) { resolve(Json::parse(text)); }
    virtual void resolve_bytes(Bytes bytes) = 0;
    virtual void reject(std::string text) = 0;
    // Rejects with the error's display text.
    void reject(const base::AppError& error) { reject(error.display()); }
};
using ResponderPtr = std::shared_ptr<Responder>;

class App;

// Returns false when it does not know the command; the bridge then rejects with
// "Command {} not found".
using InvokeHandler = std::function<bool(App&, Invoke&, ResponderPtr&)>;

struct UriRequest {
    std::string uri;
    std::string path;  // decoded
    std::string method;
    std::map<std::string, std::string> headers;
    std::string window_label;
};
struct UriResponse {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;  // Content-Type among them
    Bytes body;
};
using UriRespond = std::function<void(UriResponse)>;  // callable from any thread
using UriSchemeHandler = std::function<void(App&, const UriRequest&, UriRespond)>;

// PageGone: the window's page process ended (it crashed or was killed); the window stays.
enum class WindowEventKind {
    Focused,
    Unfocused,
    CloseRequested,
    Destroyed,
    ScaleFactorChanged,
    PageGone
};
struct WindowEvent {
    WindowEventKind kind;
    // Set by the handler of CloseRequested to keep the window (it may hide it instead).
    bool prevent_close = false;
};
using WindowEventHandler = std::function<void(App&, Window&, WindowEvent&)>;
// A page started following an event it was not following: the window's label and the event.
using ListenerAddedHandler = std::function<void(App&, const std::string&, const std::string&)>;

enum class RunEventKind { Ready, ExitRequested, Exit };
using RunEventHandler = std::function<void(App&, RunEventKind)>;

// A shell operation offered by a plugin, called from pages as "shell.<name>" and
// subject to the permission table.
using ShellOperation = std::function<void(App&, Invoke&, ResponderPtr)>;

struct Plugin {
    std::string name;
    std::function<Result<void>(App&)> init;                // runs at build, in registration order
    std::function<void(App&, RunEventKind)> on_run_event;  // after the program's own handler
    std::map<std::string, ShellOperation> operations;
};

using SetupHook = std::function<Result<void>(App&)>;

class App {
  public:
    virtual ~App() = default;

    virtual bool is_main_thread() const = 0;
    virtual void run_on_main(std::function<void()> task) = 0;
    // Inline when already on the main thread.
    virtual void run_on_main_and_wait(std::function<void()> task) = 0;
    virtual void post_delayed(std::chrono::milliseconds delay, std::function<void()> task) = 0;

    virtual Result<std::shared_ptr<Window>> create_window(const WindowOptions& options) = 0;
    virtual std::shared_ptr<Window> get_window(std::string_view label) = 0;
    virtual std::vector<std::shared_ptr<Window>> windows() = 0;

    // Allowed from any thread; the payload travels JSON-encoded.
    virtual Result<void> emit(std::string_view event, const Json& payload) = 0;
    virtual Result<void> emit_to(std::string_view label, std::string_view event,
                                 const Json& payload) = 0;
    virtual bool has_listener(std::string_view label, std::string_view event) = 0;
    // Runs a script of our own in one window's page (DOM events for time-critical steps).
    virtual Result<void> eval_script(std::string_view label, std::string script) = 0;
    // Asks the pages' script engine for a full garbage collection soon (any thread), once a
    // capture or a pin is over: what those pages dropped holds whole frames of pixels until
    // one runs. Shells without pages do nothing.
    virtual void collect_page_garbage() {}
    // A native error box with one OK button; returns once it is shown, not when closed.
    virtual Result<void> message_box(const std::string& title, const std::string& text) {
        (void)title;
        (void)text;
        return base::fail(base::AppError::other("this shell has no dialogs"));
    }

    // A native save-file dialog; waits for the user's answer (none: cancelled), so it is
    // called from a worker thread, never from the main thread.
    virtual Result<std::optional<std::string>> save_file_dialog(const SaveFileDialog& dialog) {
        (void)dialog;
        return base::fail(base::AppError::other("this shell has no dialogs"));
    }
    // The versions of the web view and toolkit underneath, for bug reports.
    virtual ToolkitVersions toolkit_versions() const { return {}; }

    // The tray registry. The defaults serve shells without a tray.
    virtual Result<std::shared_ptr<TrayIcon>> create_tray_icon(const TrayIconOptions&) {
        return base::fail(base::AppError::other("this shell has no tray"));
    }
    virtual std::shared_ptr<TrayIcon> tray_by_id(std::string_view) { return nullptr; }
    virtual Result<MenuItem> menu_item(std::string id, std::string label, bool enabled,
                                       std::string accelerator) {
        return MenuItem{std::move(id), std::move(label), enabled, std::move(accelerator), false};
    }
    // Tray events and menu picks arrive on the main thread.
    virtual void on_tray_icon_event(TrayIconHandler) {}
    virtual void on_menu_event(MenuHandler) {}

    virtual const Context& context() const = 0;
    virtual void exit(int code) = 0;
    virtual void restart() = 0;

    template <class T>
    std::shared_ptr<T> state() {
        return std::static_pointer_cast<T>(find_state(typeid(T), typeid(T).name()));
    }

  protected:
    // Fatal when the type was never handed over.
    virtual std::shared_ptr<void> find_state(std::type_index type, const char* name) = 0;
};

// Everything the core hands the shell before the application is built.
struct Builder {
    std::vector<Plugin> plugins;
    std::vector<std::pair<std::string, UriSchemeHandler>> schemes;
    std::vector<std::pair<std::type_index, std::shared_ptr<void>>> states;
    InvokeHandler invoke_handler;
    SetupHook setup;
    std::string web_data_dir;  // where the web views keep storage; empty: the default
    WindowEventHandler window_event;
    ListenerAddedHandler listener_added;

    Builder& plugin(Plugin p) {
        plugins.push_back(std::move(p));
        return *this;
    }
    Builder& register_uri_scheme(std::string scheme, UriSchemeHandler handler) {
        schemes.emplace_back(std::move(scheme), std::move(handler));
        return *this;
    }
    // Fatal when a type is handed over twice.
    template <class T>
    Builder& manage(std::shared_ptr<T> value) {
        add_state(typeid(T), typeid(T).name(), std::move(value));
        return *this;
    }

  private:
    void add_state(std::type_index type, const char* name, std::shared_ptr<void> value);
};

class RunningApp : public App {
  public:
    // Runs the event loop on the calling (main) thread until exit; returns the exit code.
    virtual int run(RunEventHandler on_run_event) = 0;
};

class Backend {
  public:
    virtual ~Backend() = default;
    virtual Result<std::unique_ptr<RunningApp>> build(Builder builder, Context context) = 0;
    // The network client of the updater; none where the desktop offers none.
    virtual std::shared_ptr<HttpClient> http_client() { return nullptr; }
};

[[noreturn]] void fatal(std::string_view message);

}  // namespace shell
