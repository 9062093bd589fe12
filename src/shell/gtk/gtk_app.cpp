/*
 * Runs the program on GTK's main loop and serves its pages through a WebKit context. init prepares
 * the context, the schemes and the plugins; run then opens the windows, calls setup, sends Ready
 * and blocks until exit. A page's request enters through on_scheme and is answered with a page, by
 * a custom scheme's handler or as a command, and a command goes to a plugin, a built-in operation
 * or the app's own handler. windows_mutex_ guards both the windows and their listeners, while
 * toolkit calls are moved to the main thread or must be made there.
 */
#include "shell/gtk/gtk_app.hpp"

#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <future>

#include <unistd.h>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <libsoup/soup.h>

#include "base/log.hpp"
#include "platform/paths.hpp"
#include "shell/gtk/operations.hpp"
#include "shell/gtk/request.hpp"
#include "shell/gtk/responder.hpp"
#include "shell/gtk/tray.hpp"
#include "shell/gtk/web_window.hpp"
#include "shell/pages.hpp"
#include "shell/permissions.hpp"

namespace shell::gtk {
namespace {

constexpr std::string_view kTarget = "shell";

// Carries a C++ function through GLib's void pointer. GLib owns it once it is queued and deletes
// it through free_task.
struct Task {
    std::function<void()> run;
};

// G_SOURCE_REMOVE makes the source fire once. free_task is its destroy notify, so the task is
// deleted after run has returned, not during it.
gboolean run_task(gpointer data) {
    static_cast<Task*>(data)->run();
    return G_SOURCE_REMOVE;
}
void free_task(gpointer data) {
    delete static_cast<Task*>(data);
}

void on_scheme(WebKitURISchemeRequest* request, gpointer data) {
    auto* app = static_cast<GtkApp*>(data);
    const char* scheme = webkit_uri_scheme_request_get_scheme(request);
    app->handle_scheme_request(request, scheme ? scheme : "");
}

// Every window without an icon of its own shows this one (the toolkit sets it on each).
void set_default_icon(const Image& icon) {
    // Pixels are four bytes each with no row padding, so a 32 by 32 icon must hold exactly 4096
    // bytes. Anything else would make the pixbuf read out of bounds, and then no default icon is
    // set.
    if (icon.width == 0 || icon.height == 0 ||
        icon.rgba.size() != static_cast<std::size_t>(icon.width) * icon.height * 4) {
        return;
    }
    GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
    GdkPixbuf* pixbuf =
        gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                  static_cast<int>(icon.height), static_cast<int>(icon.width * 4));
    // The pixbuf holds its own reference on the bytes, which are a copy of the icon's pixels, so
    // the icon need not outlive this call.
    g_bytes_unref(bytes);
    gtk_window_set_default_icon(pixbuf);
    g_object_unref(pixbuf);
}

constexpr const char* kWebProcessModule = "quillora-web-process.so";
constexpr const char* kCollectGarbage = "quillora.collect-garbage";

// Where the web process finds our extension: beside an installed program, else in the build
// tree the program was built in.
std::optional<std::string> web_process_extension_dir() {
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    std::vector<std::filesystem::path> dirs;
    // A program at /opt/x/bin/app gives /opt/x/lib/quillora/web-process. If the link cannot be
    // read, only the build directory is tried.
    if (!error)
        dirs.push_back(exe.parent_path().parent_path() / "lib" / "quillora" / "web-process");
    dirs.emplace_back(QUILLORA_WEB_PROCESS_BUILD_DIR);
    for (const auto& dir : dirs) {
        // The module itself must be there, so an existing but empty directory does not hide the
        // next one. With the error argument a missing path gives false and does not throw.
        if (std::filesystem::is_regular_file(dir / kWebProcessModule, error)) return dir.string();
    }
    return std::nullopt;
}

// The web process of a resident program sits idle most of the day, so it gives back what a
// drawing, a capture or a closed pin left behind instead of waiting for the system to run
// short. Past the first level (just above what a shown, empty overlay holds) it returns freed
// heap pages and drops caches; past the second it also collects garbage and drops compiled
// code, which the next capture would have to compile again, so that level sits above what
// rounds of captures and pins hold and only a large drawing reaches it. The levels are shares of
// the limit; the web process measures itself every poll.
WebKitMemoryPressureSettings* resident_memory_pressure() {
    constexpr guint kLimitMb = 1024;
    constexpr double kReleaseCaches = 0.15;  // about 150 MB
    constexpr double kCollect = 0.5;         // about 500 MB
    constexpr double kPollSeconds = 5;
    WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
    // The limit is in megabytes, so the thresholds fall at 1024 * 0.15 = 153.6 MB and 1024 * 0.5 =
    // 512 MB. The conservative threshold has to stay below the strict one.
    webkit_memory_pressure_settings_set_memory_limit(settings, kLimitMb);
    webkit_memory_pressure_settings_set_conservative_threshold(settings, kReleaseCaches);
    webkit_memory_pressure_settings_set_strict_threshold(settings, kCollect);
    webkit_memory_pressure_settings_set_poll_interval(settings, kPollSeconds);
    return settings;
}

}  // namespace

// The constructing thread is taken as the main thread, so the app must be built on the thread that
// will run GTK. The executable's path is looked up now for a later restart, with /proc/self/exe as
// the fallback.
GtkApp::GtkApp(Builder builder, Context context, std::vector<std::string> argv)
    : builder_(std::move(builder)),
      context_(std::move(context)),
      argv_(std::move(argv)),
      executable_(platform::executable_path().value_or("/proc/self/exe").string()),
      main_thread_(std::this_thread::get_id()) {}

GtkApp::~GtkApp() {
    // Windows outlive nothing of ours: their handlers would call into this application.
    std::map<std::string, std::shared_ptr<WebWindow>, std::less<>> windows;
    {
        // The map is emptied under the lock but the windows are released after it. A release that
        // leads back into forget_window or view_destroyed can then take the mutex, and finds no
        // windows left.
        std::lock_guard lock(windows_mutex_);
        windows.swap(windows_);
    }
    for (auto& [_, window] : windows) window->release();
    if (web_context_ != nullptr) g_object_unref(web_context_);
}

// The order matters: the context and its schemes must exist before a window loads a page, and
// plugin operations must be collected before the permission check reads them. A failure at any
// step is returned, and run should then not be called.
Result<void> GtkApp::init() {
    WebKitWebsiteDataManager* data_manager = nullptr;
    if (!builder_.web_data_dir.empty()) {
        std::string cache = builder_.web_data_dir + "/cache";
        data_manager =
            webkit_website_data_manager_new("base-data-directory", builder_.web_data_dir.c_str(),
                                            "base-cache-directory", cache.c_str(), nullptr);
    } else {
        // Without a directory of the app's own, WebKit falls back to its default places.
        data_manager = webkit_website_data_manager_new(nullptr);
    }
    // The pressure settings can be given only while the context is being constructed, which is why
    // it is made with g_object_new. The context keeps what it needs, so both local objects are
    // released right after.
    WebKitMemoryPressureSettings* pressure = resident_memory_pressure();
    web_context_ = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager",
                                                   data_manager, "memory-pressure-settings",
                                                   pressure, nullptr));
    webkit_memory_pressure_settings_free(pressure);
    g_object_unref(data_manager);
    if (web_context_ == nullptr)
        return base::fail(base::AppError::other("cannot create a web context"));
    // This model keeps web caches to a minimum, which lowers memory use.
    webkit_web_context_set_cache_model(web_context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    // WebKit reads this directory when it starts a web process, so it must be set before the first
    // page loads. Without the extension the program still runs, and only collect_page_garbage
    // loses its effect.
    if (auto dir = web_process_extension_dir()) {
        webkit_web_context_set_web_extensions_directory(web_context_, dir->c_str());
    } else {
        logging::warn(kTarget,
                      "No web process extension found: pages collect no garbage "
                      "on request");
    }

    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
    std::vector<std::string> schemes{"app"};
    for (const auto& [scheme, _] : builder_.schemes) schemes.push_back(scheme);
    for (const auto& scheme : schemes) {
        // WebKit keeps this as a plain pointer and calls on_scheme with it, so the app must stay
        // alive while pages can send requests.
        webkit_web_context_register_uri_scheme(web_context_, scheme.c_str(), on_scheme, this,
                                               nullptr);
        // Marking a scheme secure lets its pages use what WebKit reserves for secure origins and
        // avoids mixed-content blocking. The CORS mark allows cross-origin requests between the
        // schemes.
        webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
    }

    for (auto& plugin : builder_.plugins) {
        // If two plugins name the same operation, the one registered later replaces the earlier
        // one.
        for (auto& [name, operation] : plugin.operations) plugin_operations_[name] = operation;
    }
    set_default_icon(context_.default_icon);
    // A grant that nothing serves, or an operation no page may call, is a fault of the build.
    if (auto wrong = permission_mismatches(context_.permissions, served_operations());
        !wrong.empty()) {
        return base::fail(base::AppError::other(
            fmt::format("the page permission table and the shell's operations disagree: {}",
                        fmt::join(wrong, "; "))));
    }
    // Plugins start in registration order, before any window exists.
    for (auto& plugin : builder_.plugins) {
        if (!plugin.init) continue;
        // The first plugin that fails ends init; plugins after it are not started.
        if (auto started = plugin.init(*this); !started) {
            return base::fail(base::AppError::other(
                fmt::format("plugin {} failed: {}", plugin.name, started.error())));
        }
    }
    return {};
}

bool GtkApp::is_main_thread() const {
    return std::this_thread::get_id() == main_thread_;
}

// Safe to call while on the main thread too: the task is queued and never runs inside this call.
// The default priority puts it ahead of ordinary idle work, and tasks of equal priority run in the
// order they were queued.
void GtkApp::run_on_main(std::function<void()> task) {
    g_idle_add_full(G_PRIORITY_DEFAULT, run_task, new Task{std::move(task)}, free_task);
}

// Needs a running main loop when called from another thread, and returns only after the task has
// finished, so the task may refer to the caller's locals.
void GtkApp::run_on_main_and_wait(std::function<void()> task) {
    // Waiting here on the main thread would block the very loop that has to run the task.
    if (is_main_thread()) {
        task();
        return;
    }
    std::mutex mutex;
    std::condition_variable done_cv;
    bool done = false;
    run_on_main([&] {
        task();
        // Notifying under the lock keeps the waiter from returning, and destroying done_cv, while
        // notify_one is still using it.
        std::lock_guard lock(mutex);
        done = true;
        done_cv.notify_one();
    });
    std::unique_lock lock(mutex);
    done_cv.wait(lock, [&] { return done; });
}

void GtkApp::post_delayed(std::chrono::milliseconds delay, std::function<void()> task) {
    // A negative delay becomes 0. Cast straight to guint, -1 would turn into 4294967295 ms, a wait
    // of almost 50 days.
    g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(std::max<long>(0, delay.count())),
                       run_task, new Task{std::move(task)}, free_task);
}

Result<std::shared_ptr<Window>> GtkApp::create_window(const WindowOptions& options) {
    // GTK widgets belong to the main thread, so a call from elsewhere repeats itself there and
    // waits. The placeholder error is overwritten by that inner call.
    if (!is_main_thread()) {
        Result<std::shared_ptr<Window>> answer = base::fail(base::AppError::other("not created"));
        run_on_main_and_wait([&] { answer = create_window(options); });
        return answer;
    }
    {
        // The lock is let go before WebWindow::create, so code that runs during creation can look
        // up windows. Creation happens only on the main thread, so no other thread can take the
        // label in between.
        std::lock_guard lock(windows_mutex_);
        if (windows_.count(options.label) != 0) {
            return base::fail(base::AppError::other(
                fmt::format("a window labelled {} already exists", options.label)));
        }
    }
    auto created = QUILLORA_TRY(WebWindow::create(*this, web_context_, first_view_, options));
    // The first view is passed to the creation of later windows and also serves
    // collect_page_garbage. view_destroyed replaces it when it goes away.
    if (first_view_ == nullptr) first_view_ = created->view();
    std::lock_guard lock(windows_mutex_);
    windows_[options.label] = created;
    return std::shared_ptr<Window>(created);
}

// The returned pointer keeps the window object alive after the lock is released, but its view may
// already be null, as eval_script checks.
std::shared_ptr<Window> GtkApp::get_window(std::string_view label) {
    std::lock_guard lock(windows_mutex_);
    auto found = windows_.find(label);
    return found == windows_.end() ? nullptr : found->second;
}

std::vector<std::shared_ptr<Window>> GtkApp::windows() {
    std::lock_guard lock(windows_mutex_);
    std::vector<std::shared_ptr<Window>> out;
    for (const auto& [_, window] : windows_) out.push_back(window);
    return out;
}

// Returns null for a view that belongs to no known window; handle_scheme_request then works with
// an empty label.
std::shared_ptr<WebWindow> GtkApp::window_for_view(WebKitWebView* view) {
    std::lock_guard lock(windows_mutex_);
    for (const auto& [_, window] : windows_) {
        if (window->view() == view) return window;
    }
    return nullptr;
}

void GtkApp::forget_window(const std::string& label) {
    std::shared_ptr<WebWindow> last;  // released after the lock
    std::lock_guard lock(windows_mutex_);
    if (auto found = windows_.find(label); found != windows_.end()) {
        // The map may hold the last reference. last is declared before the lock and so is
        // destroyed after it, which lets the window's destructor call back into this class.
        last = found->second;
        windows_.erase(found);
    }
    // A later window with the same label starts without the old one's subscriptions.
    listeners_.erase(label);
}

// Moves first_view_ to another living view, so that new windows and garbage collection never use a
// destroyed one. The dying view may still be in the map and is skipped; with no other view left,
// first_view_ stays null until the next window.
void GtkApp::view_destroyed(WebKitWebView* view) {
    if (view != first_view_) return;
    first_view_ = nullptr;
    std::lock_guard lock(windows_mutex_);
    for (const auto& [_, window] : windows_) {
        if (window->view() != nullptr && window->view() != view) {
            first_view_ = window->view();
            break;
        }
    }
}

// Clears a window's subscriptions but keeps the window, unlike forget_window.
void GtkApp::reset_listeners(const std::string& label) {
    std::lock_guard lock(windows_mutex_);
    listeners_.erase(label);
}

void GtkApp::add_listener(const std::string& label, const std::string& event) {
    std::lock_guard lock(windows_mutex_);
    listeners_[label].insert(event);
}

// An unknown label or event is ignored. A label whose last event is removed keeps an empty set,
// which emit passes over.
void GtkApp::remove_listener(const std::string& label, const std::string& event) {
    std::lock_guard lock(windows_mutex_);
    if (auto found = listeners_.find(label); found != listeners_.end()) found->second.erase(event);
}

// init compares this list with the permission table, so it is complete only once
// plugin_operations_ has been filled.
std::vector<std::string> GtkApp::served_operations() const {
    std::vector<std::string> names;
    for (const auto& operation : builtin_operations()) names.emplace_back(operation.name);
    for (const auto& [name, _] : plugin_operations_) names.push_back(name);
    return names;
}

// The event is passed by mutable reference, so the app's handler can change it for the window that
// raised it.
void GtkApp::on_window_event(WebWindow& window, WindowEvent& event) {
    if (builder_.window_event) builder_.window_event(*this, window, event);
}

void GtkApp::on_listener_added(const std::string& label, const std::string& event) {
    if (builder_.listener_added) builder_.listener_added(*this, label, event);
}

bool GtkApp::has_listener(std::string_view label, std::string_view event) {
    std::lock_guard lock(windows_mutex_);
    auto found = listeners_.find(label);
    return found != listeners_.end() && found->second.count(event) != 0;
}

Result<void> GtkApp::deliver(const std::string& label, std::string_view event,
                             const Json& payload) {
    // Name and payload travel JSON-encoded; nothing of them is spliced in as code.
    std::string script = "window.__quilloraEvent&&window.__quilloraEvent(" +
                         Json(std::string(event)).dump() + "," +
                         payload.dump(-1, ' ', false, Json::error_handler_t::replace) + ");0";
    // For an event saved with payload {"n":1} the script is
    // window.__quilloraEvent&&window.__quilloraEvent("saved",{"n":1});0. A page without that
    // function does nothing, and the final 0 makes the script's value a plain number whatever the
    // function returns.
    return eval_script(label, std::move(script));
}

Result<void> GtkApp::emit(std::string_view event, const Json& payload) {
    std::vector<std::string> targets;
    {
        // Labels are collected under the lock and served after it, because deliver ends in
        // get_window, which locks the same mutex.
        std::lock_guard lock(windows_mutex_);
        for (const auto& [label, events] : listeners_) {
            if (events.count(event) != 0) targets.push_back(label);
        }
    }
    // A window that closed in the meantime makes its own delivery fail; the others are still
    // served and emit reports success.
    for (const auto& label : targets) (void)deliver(label, event, payload);
    return {};
}

// An unknown window is an error, but a window that does not listen for the event is a success with
// nothing sent.
Result<void> GtkApp::emit_to(std::string_view label, std::string_view event, const Json& payload) {
    if (!get_window(label))
        return base::fail(base::AppError::other(fmt::format("no window labelled {}", label)));
    if (!has_listener(label, event)) return {};
    return deliver(std::string(label), event, payload);
}

// Success means the script was handed on, not that it ran: its value and any exception are
// dropped.
Result<void> GtkApp::eval_script(std::string_view label, std::string script) {
    auto target = std::string(label);
    auto send = [this, target, script = std::move(script)] {
        // The window is looked up again when the script is about to run, since it may have closed
        // while the task was queued. The check below serves only to report an unknown label to the
        // caller.
        auto window = std::dynamic_pointer_cast<WebWindow>(get_window(target));
        if (!window || window->view() == nullptr) return;
        webkit_web_view_evaluate_javascript(window->view(), script.c_str(),
                                            static_cast<gssize>(script.size()), nullptr, nullptr,
                                            nullptr, nullptr, nullptr);
    };
    if (!get_window(target))
        return base::fail(base::AppError::other(fmt::format("no window labelled {}", target)));
    if (is_main_thread()) {
        send();
    } else {
        run_on_main(std::move(send));
    }
    return {};
}

void GtkApp::collect_page_garbage() {
    // first_view_ is read inside the task, on the main thread, where create_window sets it.
    auto send = [this] {
        // Any page will do: they all share one web process and its script heap.
        if (first_view_ == nullptr) return;
        webkit_web_view_send_message_to_page(first_view_,
                                             webkit_user_message_new(kCollectGarbage, nullptr),
                                             nullptr, nullptr, nullptr);
    };
    if (is_main_thread()) {
        send();
    } else {
        run_on_main(std::move(send));
    }
}

Result<void> GtkApp::message_box(const std::string& title, const std::string& text) {
    // The strings are captured by copy because the dialog may be built after the caller has
    // returned.
    auto show = [title, text] {
        GtkWidget* dialog =
            gtk_message_dialog_new(nullptr, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_ERROR,
                                   GTK_BUTTONS_OK, "%s", text.c_str());
        gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
        gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
        // Not run modally: the main loop goes on serving the windows meanwhile.
        g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
        gtk_widget_show(dialog);
    };
    if (is_main_thread()) {
        show();
    } else {
        run_on_main(std::move(show));
    }
    return {};
}

namespace {
// Links the waiting thread to the dialog. save_file_dialog creates it and on_save_response deletes
// it after setting the answer.
struct SaveRequest {
    std::promise<std::optional<std::string>> answer;
};
void on_save_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    std::unique_ptr<SaveRequest> request(static_cast<SaveRequest*>(data));
    std::optional<std::string> chosen;
    // Any response other than accept, such as cancel or closing the dialog, leaves chosen empty.
    // The waiting caller still gets an answer.
    if (response == GTK_RESPONSE_ACCEPT) {
        if (char* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
            chosen = name;
            g_free(name);
        }
    }
    request->answer.set_value(std::move(chosen));
    // A native dialog is not owned by the toolkit, so the reference from its creation is dropped
    // here.
    g_object_unref(dialog);
}
}  // namespace

Result<std::optional<std::string>> GtkApp::save_file_dialog(const SaveFileDialog& options) {
    // The wait below would stop the main loop, which has to show the dialog and deliver its
    // response, so the call is refused there.
    if (is_main_thread()) {
        return base::fail(
            base::AppError::other("a save dialog cannot be awaited on the main thread"));
    }
    auto* request = new SaveRequest;
    // The future is taken before the task is queued, because the response handler deletes the
    // request and may run at any moment after that.
    auto answer = request->answer.get_future();
    run_on_main([options, request] {
        GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
            options.title.c_str(), nullptr, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, options.filter_name.c_str());
        // An extension is given without its dot: png becomes *.png.
        gtk_file_filter_add_pattern(filter, ("*." + options.extension).c_str());
        gtk_file_chooser_add_filter(chooser, filter);
        gtk_file_chooser_set_current_name(chooser, options.default_name.c_str());
        gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), FALSE);
        g_signal_connect(dialog, "response", G_CALLBACK(on_save_response), request);
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
    });
    // Blocks until the user answers. Cancelling gives an empty optional inside a successful
    // result.
    return answer.get();
}

// These calls report the libraries loaded at run time, which may be newer than the headers the
// program was compiled with.
ToolkitVersions GtkApp::toolkit_versions() const {
    return {fmt::format("{}.{}.{}", webkit_get_major_version(), webkit_get_minor_version(),
                        webkit_get_micro_version()),
            fmt::format("{}.{}.{}", gtk_get_major_version(), gtk_get_minor_version(),
                        gtk_get_micro_version())};
}

namespace {
struct EvalRequest {
    std::function<void(Result<std::string>)> done;
};
// Runs on the main thread when the script's promise settles. The unique_ptr frees the request on
// both ways out, and done is called once on each.
void on_evaluated(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<EvalRequest> request(static_cast<EvalRequest*>(data));
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source),
                                                                            result, &error);
    if (value == nullptr) {
        std::string text = error ? error->message : "evaluation failed";
        if (error) g_error_free(error);
        request->done(base::fail(base::AppError::other(text)));
        return;
    }
    char* json = jsc_value_to_json(value, 0);
    // A result without a JSON form, such as undefined, is reported as null.
    std::string text = json ? json : "null";
    g_free(json);
    g_object_unref(value);
    request->done(text);
}
}  // namespace

// Call this on the main thread. The body is that of an async function, so it may use await and
// must return its value. With no such window done runs before this call returns; otherwise it runs
// later from the main loop.
void GtkApp::evaluate(std::string_view label, std::string body,
                      std::function<void(Result<std::string>)> done) {
    auto window = std::dynamic_pointer_cast<WebWindow>(get_window(label));
    if (!window || window->view() == nullptr) {
        done(base::fail(base::AppError::other("no such window")));
        return;
    }
    webkit_web_view_call_async_javascript_function(
        window->view(), body.c_str(), static_cast<gssize>(body.size()), nullptr, nullptr, nullptr,
        nullptr, on_evaluated, new EvalRequest{std::move(done)});
}

Result<std::shared_ptr<TrayIcon>> GtkApp::create_tray_icon(const TrayIconOptions& options) {
    // Ids are unique among the icons, since tray_by_id returns the first match.
    if (tray_by_id(options.id)) {
        return base::fail(
            base::AppError::other(fmt::format("a tray icon {} already exists", options.id)));
    }
    auto created = GtkTrayIcon::create(
        options,
        [this](const TrayIconEvent& event) {
            // The handler is looked up at each event and not when the icon is made, so one
            // registered or replaced later also serves icons that already exist.
            if (tray_icon_handler_) tray_icon_handler_(*this, event);
        },
        [this](const std::string& id) {
            if (menu_handler_) menu_handler_(*this, id);
        });
    if (!created) return tl::unexpected(created.error());
    trays_.push_back(*created);
    return std::shared_ptr<TrayIcon>(*created);
}

std::shared_ptr<TrayIcon> GtkApp::tray_by_id(std::string_view id) {
    for (const auto& tray : trays_) {
        if (tray->id() == id) return tray;
    }
    return nullptr;
}

Result<MenuItem> GtkApp::menu_item(std::string id, std::string label, bool enabled,
                                   std::string accelerator) {
    // An empty accelerator means none and skips the check; a refused one fails here, before the
    // item reaches a menu.
    if (!accelerator.empty()) {
        if (auto shown = check_menu_accelerator(accelerator); !shown) {
            return tl::unexpected(shown.error());
        }
    }
    return MenuItem{std::move(id), std::move(label), enabled, std::move(accelerator), false};
}

void GtkApp::on_tray_icon_event(TrayIconHandler handler) {
    tray_icon_handler_ = std::move(handler);
}

void GtkApp::on_menu_event(MenuHandler handler) {
    menu_handler_ = std::move(handler);
}

// The app's own handler hears an event first, then the plugins in registration order.
void GtkApp::deliver_run_event(RunEventKind kind) {
    if (on_run_event_) on_run_event_(*this, kind);
    for (auto& plugin : builder_.plugins) {
        if (plugin.on_run_event) plugin.on_run_event(*this, kind);
    }
}

// ExitRequested is delivered while the main loop still runs. Once it stops, run sends Exit and
// returns the code stored here. From another thread the call returns before any of this happens.
void GtkApp::exit(int code) {
    auto quit = [this, code] {
        deliver_run_event(RunEventKind::ExitRequested);
        exit_code_ = code;
        gtk_main_quit();
    };
    if (is_main_thread()) {
        quit();
    } else {
        run_on_main(quit);
    }
}

void GtkApp::restart() {
    // The work is queued even on the main thread, so that the caller can finish first, including a
    // reply it has just sent.
    run_on_main([this] {
        deliver_run_event(RunEventKind::ExitRequested);
        // A successful execv never returns to run, so Exit has to be delivered here.
        deliver_run_event(RunEventKind::Exit);
        // execv wants an array that ends in a null pointer. The pointers lead into argv_, which
        // stays in place until the process is replaced.
        std::vector<char*> args;
        for (auto& arg : argv_) args.push_back(arg.data());
        args.push_back(nullptr);
        ::execv(executable_.c_str(), args.data());
        // Reached only when execv has failed; on success the new program has already taken over.
        logging::warn(kTarget, "Failed to restart: {}", std::strerror(errno));
    });
}

int GtkApp::run(RunEventHandler on_run_event) {
    on_run_event_ = std::move(on_run_event);
    // Queued so that it runs inside gtk_main, with the loop able to serve what the windows and
    // setup start. The windows exist before setup is called, and Ready comes after both.
    run_on_main([this] {
        for (const auto& options : context_.windows) {
            if (auto created = create_window(options); !created) {
                fatal(
                    fmt::format("Failed to create window {}: {}", options.label, created.error()));
            }
        }
        if (builder_.setup) {
            if (auto setup = builder_.setup(*this); !setup) {
                fatal(fmt::format("Failed to setup app: {}", setup.error()));
            }
        }
        deliver_run_event(RunEventKind::Ready);
    });
    // Blocks until exit calls gtk_main_quit; exit_code_ is set before that.
    gtk_main();
    deliver_run_event(RunEventKind::Exit);
    return exit_code_;
}

// Matches the exact type, so a state registered as a derived class is not found by its base. The
// first match wins, and a missing state ends the program with the type's name.
std::shared_ptr<void> GtkApp::find_state(std::type_index type, const char* name) {
    for (const auto& [known, value] : builder_.states) {
        if (known == type) return value;
    }
    fatal(fmt::format("state not managed for type '{}'", name));
}

void GtkApp::handle_scheme_request(WebKitURISchemeRequest* request, const std::string& scheme) {
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    auto window = window_for_view(view);
    std::string label = window ? window->label() : std::string();
    const char* raw_path = webkit_uri_scheme_request_get_path(request);
    // Turns /a%20b.html into /a b.html. A broken escape such as %zz gives null, which is kept
    // apart from a path that is really empty.
    char* decoded = g_uri_unescape_string(raw_path ? raw_path : "", nullptr);
    const bool path_decoded = decoded != nullptr;  // false for escapes that do not decode
    std::string path = path_decoded ? decoded : "";
    g_free(decoded);

    if (scheme == "app") {
        // The raw path is used for commands, so a call is recognised whether or not the path
        // decodes. Only pages need the decoded form and answer 400 without it.
        if (auto command = command_in_path(raw_path ? raw_path : "")) {
            handle_ipc(request, label, std::move(*command));
            return;
        }
        if (!path_decoded) {
            finish_request(request, UriResponse{400, {}, {}});
            return;
        }
        finish_request(request, page_response(context_, path));
        return;
    }
    for (auto& [name, handler] : builder_.schemes) {
        if (name != scheme) continue;
        UriRequest uri_request;
        const char* uri = webkit_uri_scheme_request_get_uri(request);
        uri_request.uri = uri ? uri : "";
        // This is empty when the escapes did not decode; uri still holds the address as it was
        // sent.
        uri_request.path = path;
        const char* method = webkit_uri_scheme_request_get_http_method(request);
        uri_request.method = method ? method : "GET";
        uri_request.headers = request_headers(request);
        uri_request.window_label = label;
        // The handler may answer long after this function has returned, so the request needs a
        // reference. Each call of the callback finishes the request and drops that one reference,
        // so a handler must call it exactly once.
        g_object_ref(request);
        handler(*this, uri_request, [this, request](UriResponse response) {
            auto finish = [request, response = std::move(response)]() mutable {
                finish_request(request, std::move(response));
                g_object_unref(request);
            };
            if (is_main_thread()) {
                finish();
            } else {
                run_on_main(std::move(finish));
            }
        });
        return;
    }
    finish_request(request, UriResponse{404, {}, {}});
}

void GtkApp::handle_ipc(WebKitURISchemeRequest* request, const std::string& label,
                        std::string command) {
    auto responder = make_responder(*this, request);
    auto window = get_window(label);
    // Only our own pages may call: the view must be a window of ours showing the app scheme.
    auto url = window ? window->url() : Result<std::string>(base::fail(base::AppError::other("")));
    if (!window || !url || url->rfind("app://localhost/", 0) != 0) {
        responder->reject("Calls are only accepted from the app's own pages");
        return;
    }
    auto invoke = read_command(request, std::move(command), label);
    if (!invoke) {
        responder->reject(invoke.error());
        return;
    }
    // A command starting with shell. is kept from the app's handler, even when no shell operation
    // of that name exists.
    if (invoke->command.rfind(kShellPrefix, 0) == 0) {
        run_shell_operation(*invoke, responder);
        return;
    }
    // The handler gets a pointer of its own, so that if it moves that one away and returns false,
    // responder can still send the refusal.
    ResponderPtr handed = responder;
    if (!builder_.invoke_handler || !builder_.invoke_handler(*this, *invoke, handed)) {
        responder->reject(fmt::format("Command {} not found", invoke->command));
    }
}

void GtkApp::run_shell_operation(Invoke& invoke, ResponderPtr responder) {
    // Cuts the six characters of the prefix: shell.window.show becomes window.show.
    std::string operation = invoke.command.substr(kShellPrefix.size());
    // Permission is checked before the lookup, so plugin and built-in operations obey the same
    // table.
    if (!is_allowed(context_.permissions, operation, invoke.window_label)) {
        responder->reject(refusal_text(operation, invoke.window_label));
        return;
    }
    // Plugins are searched first, so a plugin operation takes the place of a built-in one with the
    // same name.
    if (auto plugin = plugin_operations_.find(operation); plugin != plugin_operations_.end()) {
        plugin->second(*this, invoke, responder);
        return;
    }
    if (const auto* builtin = find_builtin_operation(operation)) {
        builtin->run(*this, invoke, responder);
        return;
    }
    responder->reject(fmt::format("shell operation {} is not available", operation));
}

}  // namespace shell::gtk
