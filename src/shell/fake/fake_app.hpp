/*
 * Implements the window, tray and app interfaces by noting each request in public fields, which a
 * test reads afterwards or sets beforehand to make requests fail. FakeApp creates the windows and
 * tray icons, keeps them by label or id and shares them, so the test and the code under test see
 * the same objects. Tasks for the main thread wait in a queue until drain() runs them, while
 * delayed tasks are only stored for the test to call. Nothing is locked, so a test should use it
 * from one thread.
 */
#pragma once

// An in-memory desktop for unit tests of core state machines: windows that
// remember what was asked of them, events that are recorded, tasks that run when
// the test drains them. It stands in for the desktop only, never for core logic.

#include <deque>
#include <map>
#include <set>
#include <vector>

#include "shell/shell.hpp"

namespace shell::fake {

// Requests pass through record(), which logs the name, then fails or changes the state. The checks
// that some methods make before it leave no entry in calls when they refuse.
class FakeWindow final : public Window {
  public:
    // The parameter has been moved from by the time visible is set, so the value is read from the
    // member. This needs options to stay declared before visible.
    explicit FakeWindow(WindowOptions options)
        : options(std::move(options)), visible(this->options.visible) {}
    const std::string& label() const override { return options.label; }
    Result<void> show() override {
        return record("show", [&] { visible = true; });
    }
    Result<void> hide() override {
        return record("hide", [&] { visible = false; });
    }
    // Sets the same flag as destroy(), so only calls tells the two apart. Visibility and focus
    // stay as they were, and FakeApp still finds the window by its label.
    Result<void> close() override {
        return record("close", [&] { closed = true; });
    }
    Result<void> destroy() override {
        return record("destroy", [&] { closed = true; });
    }
    Result<void> set_focus() override {
        // This refusal comes before the log, so a test sees no "set_focus" in calls; with fail set
        // instead, the name is there.
        if (refuse_focus) return base::fail(base::AppError::other("refused"));
        // Nothing in this class clears the flag again, and focusing one window does not take the
        // focus from another.
        return record("set_focus", [&] { focused = true; });
    }
    Result<void> set_always_on_top(bool on) override {
        // The option itself is updated, so options shows the current state and no longer only what
        // the window was created with. The title works the same way.
        return record("set_always_on_top", [&] { options.always_on_top = on; });
    }
    Result<void> set_ignore_cursor_events(bool ignore) override {
        return record("set_ignore_cursor_events", [&] { ignore_cursor = ignore; });
    }
    Result<void> set_position(Position p) override {
        // Keeps the latest value for queries and the whole series for tests that check each step
        // of a movement.
        return record("set_position", [&] {
            position = p;
            positions.push_back(p);
        });
    }
    Result<void> set_size(Size s) override {
        return record("set_size", [&] {
            size = s;
            sizes.push_back(s);
        });
    }
    Result<void> start_dragging(std::optional<Position> from) override {
        return record("start_dragging", [&] { drag_from = from; });
    }
    Result<void> set_title(const std::string& title) override {
        return record("set_title", [&] { options.title = title; });
    }
    Result<void> set_background_transparent() override {
        // There is no state to keep, but the call is logged and fail still applies.
        return record("set_background_transparent", [] {});
    }
    Result<void> set_opacity(double value) override {
        // As composited starts out false, a test must set it before any opacity is accepted.
        if (!composited) return base::fail(base::AppError::other("no compositor"));
        return record("set_opacity", [&] { opacity = value; });
    }
    Result<void> set_icon(const Image&) override {
        return record("set_icon", [] {});
    }
    Result<void> set_theme(Theme t) override {
        return record("set_theme", [&] { theme = t; });
    }
    Result<void> keep_tool_window() override {
        return record("keep_tool_window", [&] { tool_window = true; });
    }
    Result<void> set_backdrop(std::shared_ptr<const Backdrop> picture) override {
        // Depends on the option given at creation, as only such a window has room for a picture
        // beneath its page.
        if (!options.backdrop) return base::fail(base::AppError::other("no backdrop here"));
        return record("set_backdrop", [&] {
            // The copy must come before the move in the next line, which leaves picture empty. A
            // null picture clears the current one and still adds an entry to the history.
            backdrop = picture;
            backdrops.push_back(std::move(picture));
        });
    }
    // Returns at once whatever the time allowed, so tests do not wait.
    Result<void> wait_for_paint(std::chrono::milliseconds) override {
        return record("wait_for_paint", [] {});
    }
    // This answer and the next two come straight from the fields and succeed even when fail or
    // fail_queries is set.
    Result<bool> is_visible() const override { return visible; }
    Result<bool> is_focused() const override { return focused; }
    Result<double> scale_factor() const override { return scale; }
    // Set in logical pixels, read back in physical ones, as on the real shell.
    Result<Position> outer_position() const override {
        if (fail_queries) return base::fail(base::AppError::other("refused"));
        // With a scale of 2, a position set to (10, 20) reads back as (20, 40). Code that feeds
        // the result into set_position() unconverted would move the window, and a test can notice
        // it.
        return Position{position.x * scale, position.y * scale};
    }
    Result<Size> inner_size() const override {
        if (fail_queries) return base::fail(base::AppError::other("refused"));
        return Size{size.width * scale, size.height * scale};
    }
    Result<std::string> url() const override { return "app://localhost/" + options.url; }
    std::uint64_t native_id() const override { return id; }

    WindowOptions options;
    bool visible = false;
    bool focused = false;
    bool closed = false;
    bool ignore_cursor = false;
    std::optional<Theme> theme;
    std::optional<Position> drag_from;
    bool tool_window = false;
    std::shared_ptr<const Backdrop> backdrop;                // the picture beneath the page, if any
    std::vector<std::shared_ptr<const Backdrop>> backdrops;  // every one asked for, in order
    // No method changes this; a test sets it to imitate a denser screen.
    double scale = 1.0;
    Position position{};
    Size size{};
    std::vector<Position> positions;  // every position and size asked for, in order
    std::vector<Size> sizes;
    // The names of requests in order, including those that fail turned down.
    std::vector<std::string> calls;
    bool fail = false;          // every request fails, as on a window the desktop refuses
    bool fail_queries = false;  // position and size cannot be read
    bool refuse_focus = false;
    bool composited = false;  // a compositor shows the window's opacity
    double opacity = 1.0;
    std::uint64_t id = 0;  // the platform window; 0: none

  private:
    // The name is logged before the failure check, so a test can see that a refused request was
    // made. The change runs before this returns, which is why the callers' lambdas may capture
    // their arguments by reference.
    template <class F>
    Result<void> record(const char* name, F apply) {
        calls.emplace_back(name);
        if (fail) return base::fail(base::AppError::other("refused"));
        apply();
        return {};
    }
};

// Keeps what was last set. Only the menu can be made to fail; the other requests succeed.
class FakeTrayIcon final : public TrayIcon {
  public:
    explicit FakeTrayIcon(TrayIconOptions options) : options(std::move(options)) {
        // The first tooltip is copied out, so later changes leave options as the icon was created.
        tooltip = this->options.tooltip;
    }
    const std::string& id() const override { return options.id; }
    Result<void> set_menu(const Menu& items) override {
        calls.emplace_back("set_menu");
        // A refused menu is logged but leaves the previous one in place.
        if (fail_menu) return base::fail(base::AppError::other("the panel refused the menu"));
        menu = items;
        return {};
    }
    Result<void> set_tooltip(const std::string& text) override {
        calls.emplace_back("set_tooltip");
        tooltip = text;
        return {};
    }
    Result<void> set_icon(const Image& image) override {
        calls.emplace_back("set_icon");
        icon = image;
        return {};
    }
    Result<void> set_visible(bool shown) override {
        // Logged under the direction asked for, so tests look for "show" or "hide" and not for
        // "set_visible".
        calls.emplace_back(shown ? "show" : "hide");
        visible = shown;
        return {};
    }

    TrayIconOptions options;
    std::optional<Menu> menu;
    std::string tooltip;
    std::optional<Image> icon;
    bool visible = true;
    bool fail_menu = false;
    std::vector<std::string> calls;
};

struct EmittedEvent {
    std::string target;  // empty: every window
    std::string event;
    Json payload;
};

// Windows and trays stay registered for the life of this object, since no method removes them.
class FakeApp final : public App {
  public:
    bool is_main_thread() const override { return true; }
    // The task waits even though is_main_thread() says true, so code that relies on it having run
    // already fails in a test.
    void run_on_main(std::function<void()> task) override { queue.push_back(std::move(task)); }
    // Runs the task at once, ahead of anything still in the queue.
    void run_on_main_and_wait(std::function<void()> task) override { task(); }
    void post_delayed(std::chrono::milliseconds delay, std::function<void()> task) override {
        // The delay is recorded and not waited for. Since drain() leaves this list alone, a test
        // picks an entry and calls it.
        delayed.emplace_back(delay, std::move(task));
    }
    void collect_page_garbage() override { ++page_collections; }
    Result<std::shared_ptr<Window>> create_window(const WindowOptions& options) override {
        if (refuse_windows) return base::fail(base::AppError::other("no windows here"));
        auto window = std::make_shared<FakeWindow>(options);
        // A second window with the same label replaces the first here; whoever still holds the
        // first keeps a working object that get_window() no longer returns.
        windows_[options.label] = window;
        return std::shared_ptr<Window>(window);
    }
    std::shared_ptr<Window> get_window(std::string_view label) override {
        auto found = windows_.find(std::string(label));
        return found == windows_.end() ? nullptr : found->second;
    }
    std::vector<std::shared_ptr<Window>> windows() override {
        std::vector<std::shared_ptr<Window>> out;
        // The order is that of the labels, not of creation.
        for (auto& [_, window] : windows_) out.push_back(window);
        return out;
    }
    Result<void> emit(std::string_view event, const Json& payload) override {
        // A failing event is not recorded, so events holds only what was delivered.
        if (failing_events.count(std::string(event)))
            return base::fail(base::AppError::other("closed"));
        events.push_back({"", std::string(event), payload});
        return {};
    }
    Result<void> emit_to(std::string_view label, std::string_view event,
                         const Json& payload) override {
        if (failing_events.count(std::string(event)))
            return base::fail(base::AppError::other("closed"));
        // The label is not checked, so an event for a window that was never created is recorded as
        // well.
        events.push_back({std::string(label), std::string(event), payload});
        return {};
    }
    // One switch answers for every window and event.
    bool has_listener(std::string_view, std::string_view) override { return listening; }
    Result<void> eval_script(std::string_view label, std::string script) override {
        // Scripts are stored and not run.
        scripts.emplace_back(std::string(label), std::move(script));
        return {};
    }
    Result<std::shared_ptr<TrayIcon>> create_tray_icon(const TrayIconOptions& options) override {
        if (refuse_tray) return base::fail(base::AppError::other("no tray here"));
        auto icon = std::make_shared<FakeTrayIcon>(options);
        trays_[options.id] = icon;
        return std::shared_ptr<TrayIcon>(icon);
    }
    std::shared_ptr<TrayIcon> tray_by_id(std::string_view id) override {
        auto found = trays_.find(std::string(id));
        return found == trays_.end() ? nullptr : found->second;
    }
    // Accelerator texts in `unshowable_accelerators` are refused, as a menu refuses a
    // key it cannot draw.
    Result<MenuItem> menu_item(std::string id, std::string label, bool enabled,
                               std::string accelerator) override {
        if (unshowable_accelerators.count(accelerator) != 0) {
            return base::fail(base::AppError::other("cannot show " + accelerator));
        }
        return MenuItem{std::move(id), std::move(label), enabled, std::move(accelerator), false};
    }
    // Only the latest handler is kept. A test calls the stored one to play a click on the icon,
    // and menu_handler likewise for a menu choice.
    void on_tray_icon_event(TrayIconHandler handler) override { tray_icon_handler = handler; }
    void on_menu_event(MenuHandler handler) override { menu_handler = handler; }
    FakeTrayIcon* tray(std::string_view id) {
        // The app keeps ownership of the icon. An unknown id gives null, because casting a null
        // pointer yields null.
        return dynamic_cast<FakeTrayIcon*>(tray_by_id(id).get());
    }

    Result<void> message_box(const std::string& title, const std::string& text) override {
        message_boxes.emplace_back(title, text);
        return {};
    }
    // Answers every save dialog with `save_answer` (none: the user cancelled).
    Result<std::optional<std::string>> save_file_dialog(const SaveFileDialog& dialog) override {
        save_dialogs.push_back(dialog);
        return save_answer;
    }
    ToolkitVersions toolkit_versions() const override { return versions; }
    const Context& context() const override { return context_; }
    // Only notes the code and returns, so the caller goes on running, unlike after a real exit.
    void exit(int code) override { exit_code = code; }
    void restart() override { ++restarts; }

    // Stores the value under the exact type T. A lookup by a base class finds nothing unless the
    // value was managed as that base; managing a type again replaces its value.
    template <class T>
    void manage(std::shared_ptr<T> value) {
        states_[typeid(T)] = std::move(value);
    }
    FakeWindow* window(std::string_view label) {
        return dynamic_cast<FakeWindow*>(get_window(label).get());
    }
    // Runs queued main-thread tasks, including those they queue.
    void drain() {
        while (!queue.empty()) {
            // Taken out of the queue before it runs, so a task may queue more work or call drain()
            // without meeting itself again. A task that always queues another keeps this loop
            // going for ever.
            auto task = std::move(queue.front());
            queue.pop_front();
            task();
        }
    }

    std::deque<std::function<void()>> queue;
    std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> delayed;
    int page_collections = 0;  // full collections of the pages' garbage asked for
    std::vector<EmittedEvent> events;
    std::vector<std::pair<std::string, std::string>> scripts;
    std::vector<std::pair<std::string, std::string>> message_boxes;  // title, text
    std::vector<SaveFileDialog> save_dialogs;
    // Stays in force for later dialogs until the test changes it.
    std::optional<std::string> save_answer;
    ToolkitVersions versions;
    bool listening = true;
    bool refuse_tray = false;
    std::set<std::string> unshowable_accelerators;
    TrayIconHandler tray_icon_handler;
    MenuHandler menu_handler;
    bool refuse_windows = false;
    std::set<std::string> failing_events;  // emits of these names fail
    // Empty until exit() is called, which lets a test tell "never exited" from an exit with code
    // 0.
    std::optional<int> exit_code;
    int restarts = 0;

  protected:
    std::shared_ptr<void> find_state(std::type_index type, const char* name) override {
        auto found = states_.find(type);
        // The line after this one relies on fatal() not returning, since found then points past
        // the last entry.
        if (found == states_.end()) fatal(std::string("state not managed for type ") + name);
        return found->second;
    }

  private:
    // Keeps its default values, as nothing here fills it: code under test sees an empty identity,
    // no pages and no permissions.
    Context context_;
    std::map<std::string, std::shared_ptr<FakeWindow>> windows_;
    // A shared_ptr<void> remembers how to destroy the object it was made from, so values of
    // different types can share one map.
    std::map<std::type_index, std::shared_ptr<void>> states_;
    std::map<std::string, std::shared_ptr<FakeTrayIcon>> trays_;
};

}  // namespace shell::fake
