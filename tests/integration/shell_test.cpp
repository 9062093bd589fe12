// The core's shell in a real GTK/WebKitGTK session: packed pages in real web views,
// the command bridge, the event bus and storage shared between windows.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <gtk/gtk.h>

#include "app/context.hpp"
#include "base/lock.hpp"
#include "config/state.hpp"
#include "diagnostics/store.hpp"
#include "integration.hpp"
#include "shell/gtk/backend.hpp"

namespace {

using namespace std::chrono_literals;
using integration::g_app;
using integration::Json;
using integration::open_window;
using integration::pump_until;
using integration::run_js;

// Put in front of a script body to give it two helpers. post() sends its body as it stands, so a
// case can send broken JSON; json() serializes its arguments first. fetch() resolves on a 400 as
// well, so a refused command comes back as status and text and does not throw.
constexpr const char* kPost = R"(
    const post = async (name, body, headers) => {
        const r = await fetch('/__ipc/' + name, {method: 'POST', body, headers});
        return {status: r.status, type: r.headers.get('content-type'), text: await r.text()};
    };
    const json = (name, args) => post(name, JSON.stringify(args), {'content-type': 'application/json'});
)";

// Count of dark pixels in a snapshot: how much text was drawn.
int ink(cairo_surface_t* surface) {
    // Cairo may still hold drawing back; direct access to the pixels needs a flush first.
    cairo_surface_flush(surface);
    int width = cairo_image_surface_get_width(surface);
    int height = cairo_image_surface_get_height(surface);
    // Rows can be padded, so row y starts at y * stride and not at y * width * 4.
    int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    int dark = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned char* p = data + y * stride + x * 4;
            // Three colour bytes must all be below 100: a grey of 99 counts, one of 100 does not.
            // The fourth byte is not looked at, so a fully transparent pixel, all zeros, counts as
            // dark too. The page therefore needs an opaque light background before its ink means
            // anything.
            if (p[0] < 100 && p[1] < 100 && p[2] < 100) ++dark;
        }
    }
    return dark;
}

// Holds no state of its own. The tests share g_app and its windows, so what one leaves behind,
// such as the window "other" or a changed page in "main", is there for the next.
class Shell : public ::testing::Test {};

TEST_F(Shell, EachFragmentMountsItsPage) {
    struct Case {
        const char* label;
        const char* url;
        const char* page;
    };
    const Case cases[] = {
        {"main", "index.html", "drawing-overlay"},
        {"toolbar", "index.html#toolbar", "toolbar-window"},
        {"settings", "index.html#settings", "settings-view"},
        {"pin-warm", "index.html#pin/warm", "pin-window"},
    };
    for (const auto& c : cases) {
        // "main" is already open, because start() opened it; the other labels get a window here.
        auto window = g_app->get_window(c.label);
        if (!window) window = open_window(c.label, c.url);
        // The view mounts some time after the page loads, so the question is asked again until it
        // holds or the wait times out.
        bool found = pump_until([&] {
            return run_js(c.label, std::string("return document.querySelector('.") + c.page +
                                       "') !== null;") == true;
        });
        EXPECT_TRUE(found) << c.url << " did not mount " << c.page;
        EXPECT_EQ(run_js(c.label, "return document.title;"), "Quillora - 屏幕标注工具");
        // "main" has to stay: the tests below run their scripts in it.
        if (window && std::string(c.label) != "main") (void)window->destroy();
    }
    // Lets the last window go before the next test looks at the window list.
    pump_until([] { return !g_app->get_window("pin-warm"); });
}

TEST_F(Shell, InvokeRoundTripsJsonAndRawBytes) {
    Json echo =
        run_js("main", std::string(kPost) +
                           "return await json('test_echo', {a: [1, 'ü', null], b: {c: true}});");
    ASSERT_EQ(echo["status"], 200);
    EXPECT_EQ(echo["type"], "application/json");
    // The reply is JSON inside JSON: run_js() parsed the outer object, and its text field still
    // holds the command's answer as a string.
    Json body = Json::parse(echo["text"].get<std::string>());
    EXPECT_EQ(body["payload"], Json::parse(R"({"a": [1, "ü", null], "b": {"c": true}})"));
    EXPECT_EQ(body["window"], "main");  // the bridge names the caller, not the page

    Json bytes = run_js("main", R"(
        const r = await fetch('/__ipc/test_bytes', {method: 'POST', body: new Uint8Array([1, 2, 3, 250]),
            headers: {'content-type': 'application/octet-stream', 'x-frame-width': '7'}});
        return {status: r.status, bytes: Array.from(new Uint8Array(await r.arrayBuffer()))};
    )");
    EXPECT_EQ(bytes["status"], 200);
    // 55 is the character code of '7', the value of the x-frame-width header; after it comes the
    // body 1, 2, 3, 250 backwards. A byte of 250 cannot occur in UTF-8, so a detour through text
    // on the way would show here.
    EXPECT_EQ(bytes["bytes"], Json::parse("[55, 250, 3, 2, 1]"));

    Json late = run_js("main", std::string(kPost) + "return await json('test_async', {});");
    // post() hands back the raw body, so a JSON string keeps its quotes.
    EXPECT_EQ(late["text"], "\"late\"");
}

TEST_F(Shell, BadCallsRejectWithATextAndTheProgramGoesOn) {
    struct Case {
        const char* script;
        const char* text;
    };
    // Two rows depend on sizes. 400 * 1024 opening brackets are 409600 levels against a limit of
    // 128; they are also never closed, so getting the depth text and not the syntax text shows
    // that depth is checked first. 1e400 is beyond the largest double, about 1.8e308, and is
    // refused like broken JSON.
    const Case cases[] = {
        {"return await json('no_such_command', {});", "Command no_such_command not found"},
        {"return await post('test_echo', '{not json', {'content-type': 'application/json'});",
         "command test_echo sent a payload that is not valid JSON"},
        {"return await post('', '{}', {});", "missing command name"},
        {"return await json('shell.process.exit', {});",
         "process.exit not allowed on window \"main\""},
        {"return await json('shell.window.set_title', {title: 'x'});",
         "window.set_title not allowed on window \"main\""},
        {"return await json('shell.menu.new', {});", "menu.new not allowed on window \"main\""},
        // What a form could send, and a body without a type.
        {"return await post('test_echo', '{}', {'content-type': 'text/plain'});",
         "command test_echo must be sent as application/json or application/octet-stream"},
        {"return await post('test_echo', 'a=1', "
         "{'content-type': 'application/x-www-form-urlencoded'});",
         "command test_echo must be sent as application/json or application/octet-stream"},
        {"return await post('test_echo', '{}', {});",
         "command test_echo must be sent as application/json or application/octet-stream"},
        {"return await post('test_echo', '{} []', {'content-type': 'application/json'});",
         "command test_echo sent a payload that is not valid JSON"},
        // 400 KB of nesting to the event relay, refused before anything recurses.
        {"return await post('shell.event.emit', '{\"event\":\"x\",\"payload\":' + "
         "'['.repeat(400 * 1024) + '}', {'content-type': 'application/json'});",
         "command shell.event.emit sent a payload nested deeper than 128 levels"},
        {"return await post('shell.window.set_size', '{\"width\":1e400,\"height\":10}', "
         "{'content-type': 'application/json'});",
         "command shell.window.set_size sent a payload that is not valid JSON"},
    };
    // All cases use the same page one after another, so a call that broke the bridge would fail
    // the rows after it as well.
    for (const auto& c : cases) {
        Json answer = run_js("main", std::string(kPost) + c.script);
        EXPECT_EQ(answer["status"], 400) << c.script;
        EXPECT_EQ(answer["text"], c.text) << c.script;
    }
    // Still alive and serving: the refused exit did not run.
    Json echo = run_js("main", std::string(kPost) + "return await json('test_echo', {});");
    EXPECT_EQ(echo["status"], 200);

    // fetch() without options sends a GET, which is refused even for a command that exists.
    Json get = run_js("main", "const r = await fetch('/__ipc/test_echo'); return r.status;");
    EXPECT_EQ(get, 400);
    // Only the path as sent names a command: an encoded prefix is a page path.
    Json encoded = run_js("main", R"(
        const r = await fetch('/%5f%5fipc/test_echo', {method: 'POST', body: '{}',
            headers: {'content-type': 'application/json'}});
        return [r.status, r.headers.get('content-type')];
    )");
    // %5f is an underscore, so the decoded path would be /__ipc/test_echo. Getting text/html and
    // not application/json shows that the page server answered and the command did not run.
    EXPECT_EQ(encoded, Json::parse(R"([200, "text/html"])"));
    // The page server falls back to the HTML page for a file it does not have.
    Json missing = run_js("main", R"(
        const r = await fetch('/assets/missing.js');
        return [r.status, r.headers.get('content-type'), r.headers.has('content-security-policy')];
    )");
    // The status is 200 and not 404, and the fallback page must carry its content security policy
    // like any other page.
    EXPECT_EQ(missing, Json::parse(R"([200, "text/html", true])"));
}

TEST_F(Shell, ABodyPastTheCapIsRefusedAndAnEightKFrameIsNot) {
    // 7680 x 4320 x 4 bytes fit; one byte past 160 MiB does not.
    Json answer = run_js("main", R"(
        const send = async (size) => {
            const r = await fetch('/__ipc/test_bytes', {method: 'POST', body: new Uint8Array(size),
                headers: {'content-type': 'application/octet-stream'}});
            return [r.status, r.status === 200 ? (await r.arrayBuffer()).byteLength : await r.text()];
        };
        return [await send(7680 * 4320 * 4), await send(160 * 1024 * 1024 + 1)];
    )");
    // 7680 * 4320 * 4 = 132710400. Without the x-frame-width header the reply is as long as the
    // request, so the length shows that the whole frame went both ways.
    EXPECT_EQ(answer[0], Json::parse("[200, 132710400]"));
    // The text names the cap, 160 * 1024 * 1024 = 167772160; the body sent is one byte longer, the
    // smallest size that must be refused.
    EXPECT_EQ(answer[1],
              Json::parse(R"([400, "Request body is larger than the limit of 167772160 bytes"])"));
}

TEST_F(Shell, AnEventEmittedFromAWorkerThreadReachesThePage) {
    // Wraps the page's event hook and still calls the previous one, so the page keeps working. The
    // hook goes in before the listen call, and that call is awaited, so no event can slip past
    // between the two.
    run_js("main", std::string(kPost) + R"(
        window.__got = [];
        const previous = window.__quilloraEvent;
        window.__quilloraEvent = (name, payload) => { window.__got.push([name, payload]); previous(name, payload); };
        await json('shell.event.listen', {event: 'test-event'});
        return true;
    )");
    ASSERT_TRUE(g_app->has_listener("main", "test-event"));
    // If this text were pasted into a script unescaped, it would end the script element, the line
    // or the string literal. Arriving equal to what was sent shows that it travelled as data.
    Json payload = {{"n", 1}, {"text", "</script>\u2028'\"); alert(1); //"}};
    // This thread, which pumps the main loop, is blocked in join(). emit() must therefore queue
    // the event and return; if it waited for the main loop, the test would hang here.
    std::thread([&] { (void)g_app->emit("test-event", payload); }).join();
    // No page asked for this name, so it must not add a second entry to __got.
    std::thread([&] { (void)g_app->emit("not-listened", payload); }).join();
    ASSERT_TRUE(pump_until([&] { return run_js("main", "return window.__got.length;") == 1; }));
    Json got = run_js("main", "return window.__got;");
    EXPECT_EQ(got[0][0], "test-event");
    EXPECT_EQ(got[0][1], payload);
}

TEST_F(Shell, APageEmitReachesAnotherWindowInOrder) {
    open_window("other", "index.html#toolbar");
    // Records payloads alone, because the order of arrival is what gets compared.
    run_js("other", std::string(kPost) + R"(
        window.__got = [];
        const previous = window.__quilloraEvent;
        window.__quilloraEvent = (name, payload) => { window.__got.push(payload); previous(name, payload); };
        await json('shell.event.listen', {event: 'page-event'});
        return true;
    )");
    // Each call is awaited before the next one starts, so 0 to 4 leave in order. The last one goes
    // out through emit, without a target, and must still arrive behind the five sent by emit_to.
    run_js("main", std::string(kPost) + R"(
        for (let i = 0; i < 5; i++) await json('shell.event.emit_to', {target: 'other', event: 'page-event', payload: i});
        await json('shell.event.emit', {event: 'page-event', payload: 5});
        return true;
    )");
    ASSERT_TRUE(pump_until([&] { return run_js("other", "return window.__got.length;") == 6; }));
    EXPECT_EQ(run_js("other", "return window.__got;"), Json::parse("[0,1,2,3,4,5]"));
}

TEST_F(Shell, ALanguageChangeInOneWindowReachesTheOthers) {
    // The test above normally leaves "other" open; when this one runs by itself the window is
    // opened here.
    if (!g_app->get_window("other")) open_window("other", "index.html#toolbar");
    run_js("other", R"(
        window.__storage = [];
        window.addEventListener('storage', (e) => window.__storage.push([e.key, e.newValue]));
        return true;
    )");
    // The storage event fires in the other documents of the same origin, not in the one that
    // wrote, and only when the value changes. The listener in "other" must be in place before this
    // line, and 'en' must not be the stored value yet.
    run_js("main", "localStorage.setItem('quillora-locale', 'en'); return true;");
    ASSERT_TRUE(
        pump_until([&] { return run_js("other", "return window.__storage.length;") == 1; }));
    EXPECT_EQ(run_js("other", "return window.__storage[0];"),
              Json::parse(R"(["quillora-locale","en"])"));
    // Besides the event, the value itself must be readable from the other window, so both really
    // use one storage.
    EXPECT_EQ(run_js("other", "return localStorage.getItem('quillora-locale');"), "en");
}

TEST_F(Shell, AllWindowsShareOneWebProcess) {
    // Related views share the overlay's web process, which keeps memory in budget.
    for (const char* label : {"extra-1", "extra-2"}) {
        if (!g_app->get_window(label)) open_window(label, "index.html#pin/warm");
    }
    // "main" and the two extra windows make three; the fourth is "other", left open by the tests
    // above, so this test counts on them having run first.
    ASSERT_GE(g_app->windows().size(), 4u);
    int web_processes = 0;
    GDir* proc = g_dir_open("/proc", 0, nullptr);
    std::string self = std::to_string(getpid());
    // If /proc could not be opened the loop ends at once, and the count of zero fails the check at
    // the end.
    while (const char* entry = proc ? g_dir_read_name(proc) : nullptr) {
        std::string stat_path = std::string("/proc/") + entry + "/stat";
        gchar* stat = nullptr;
        // Skips entries that are not processes, and processes that ended while the directory was
        // being read.
        if (!g_file_get_contents(stat_path.c_str(), &stat, nullptr, nullptr)) continue;
        std::string text(stat);
        g_free(stat);
        // Ours when it descends from this process: follow the parents up.
        bool web = text.find("(WebKitWebProces") != std::string::npos;
        // The kernel keeps 15 characters of a process name, so WebKitWebProcess appears without
        // its last letter.
        std::string pid = entry;
        // The web process need not be a direct child, so the climb goes through up to six
        // ancestors. It stops at process 1, which means that the process belongs to another
        // session.
        for (int depth = 0; web && depth < 6 && pid != "1"; ++depth) {
            gchar* parent_stat = nullptr;
            if (!g_file_get_contents(("/proc/" + pid + "/stat").c_str(), &parent_stat, nullptr,
                                     nullptr)) {
                break;
            }
            std::string line(parent_stat);
            g_free(parent_stat);
            // The line reads "pid (name) state parent ...", and the name may itself hold spaces or
            // brackets, so the last ')' is the fixed point. In "412 (sh) S 97 1", four characters
            // after it is the 9, and the text up to the next space is "97".
            auto after = line.rfind(')');
            pid = line.substr(after + 4, line.find(' ', after + 4) - (after + 4));
            if (pid == self) {
                ++web_processes;
                break;
            }
        }
    }
    if (proc) g_dir_close(proc);
    // Two would mean that a window got a process of its own; zero would mean that the search found
    // nothing, which must not pass either.
    EXPECT_EQ(web_processes, 1);
}

TEST_F(Shell, ChineseTextRendersWithRealGlyphs) {
    auto glyphs = [](const char* text) {
        // Replaces the whole body of "main", so its mounted view is gone from here on; the later
        // tests in this file just run scripts there. The first animation frame callback runs
        // before the new text is painted, the nested one a frame later, so the snapshot sees the
        // text.
        run_js("main", std::string(R"(
            document.body.style.background = 'white';
            document.body.innerHTML = '<p style="font: 48px sans-serif; color: black; margin: 20px">)") +
                           text + R"(</p>';
            await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
            return true;
        )");
        cairo_surface_t* shot = integration::snapshot("main");
        EXPECT_NE(shot, nullptr);
        // EXPECT_NE carries on after a failure, and ASSERT_NE cannot be used in a function that
        // returns a value. A missing snapshot therefore counts as no ink.
        int dark = shot ? ink(shot) : 0;
        // The snapshot belongs to the caller.
        if (shot) cairo_surface_destroy(shot);
        return dark;
    };
    // A missing font draws the same hollow box for every character; real glyphs of
    // dense characters put far more ink on the page than simple ones.
    int dense = glyphs("屏幕标注工具设置");
    // Eight characters like the dense text, at the same size. Boxes would give both about the same
    // count, far from the factor of two asked for below.
    int simple = glyphs("一二三十人入八厂");
    EXPECT_GT(dense, 0);
    EXPECT_GT(dense, simple * 2) << "dense " << dense << ", simple " << simple;
}

TEST_F(Shell, AWindowOpenedAfterTheFirstOneClosedStillLoads) {
    // A second application of its own, so the shared windows of the other tests stay.
    shell::gtk::GtkBackend backend({"second"});
    // A data directory of its own keeps this application's storage apart from that of the shared
    // one.
    std::string data_dir =
        std::string(g_get_tmp_dir()) + "/quillora-second-" + std::to_string(getpid());
    shell::Builder builder;
    builder.web_data_dir = data_dir;
    auto second = backend.build(std::move(builder), integration::harness_context());
    ASSERT_TRUE(second) << second.error().display();
    // Borrowed from second, so it must not be used after the reset below.
    auto* app = dynamic_cast<shell::gtk::GtkApp*>(second->get());
    auto open = [&](const char* label) {
        shell::WindowOptions options;
        options.label = label;
        options.url = "index.html#pin/warm";
        options.title = label;
        return app->create_window(options);
    };
    ASSERT_TRUE(open("first"));
    ASSERT_TRUE(open("second"));
    (void)app->get_window("first")->destroy();
    // "third" may be opened only when "first" has left the window list; otherwise the test would
    // not show that a page loads without the first window.
    ASSERT_TRUE(pump_until([&] { return !app->get_window("first"); }));
    ASSERT_TRUE(open("third"));
    bool mounted = false;
    // run_js() takes just a label, so the second application is asked directly. Each pass sends
    // the question and pumps the loop until the callback has filled in the answer.
    ASSERT_TRUE(pump_until([&] {
        std::optional<shell::Result<std::string>> answer;
        app->evaluate("third", "return document.querySelector('.pin-window') !== null;",
                      [&](shell::Result<std::string> result) { answer = result; });
        pump_until([&] { return answer.has_value(); });
        // Three things must hold: the callback ran, the script succeeded, and its result, which
        // comes as JSON text, is true. Anything else leads to another try.
        mounted = answer && *answer && **answer == "true";
        return mounted;
    }));
    // The application takes its windows with it: none is left to call into it.
    auto toplevels = [] {
        // The list is the caller's to free, the windows in it are not.
        GList* list = gtk_window_list_toplevels();
        int count = static_cast<int>(g_list_length(list));
        g_list_free(list);
        return count;
    };
    // The count includes the shared application's windows, so the check below compares a
    // difference and not a total.
    int before = toplevels();
    second->reset();
    EXPECT_EQ(toplevels(), before - 2);  // "second" and "third"
    std::error_code ignored;
    std::filesystem::remove_all(data_dir, ignored);
}

TEST_F(Shell, APagesConsoleErrorReachesTheDiagnosticFile) {
    const auto file = integration::diagnostics_file();
    ASSERT_FALSE(file.empty());
    // The two arguments are expected as one message, joined by a space: "boom from the page 42".
    run_js("main", "console.error('boom from the page', 42); return true;");
    std::string text;
    // The event takes some time to reach the file, and the file may not exist yet; both cases mean
    // trying again.
    ASSERT_TRUE(pump_until([&] {
        gchar* content = nullptr;
        if (!g_file_get_contents(file.c_str(), &content, nullptr, nullptr)) return false;
        text = content;
        g_free(content);
        return text.find("boom from the page 42") != std::string::npos;
    })) << text;
    // Cuts out the line around the match: back to the newline before it, then on to the one after
    // it. When the match is in the first line rfind() gives npos, and npos + 1 wraps to 0, the
    // start of the file.
    auto line = text.substr(text.rfind('\n', text.find("boom from the page 42")) + 1);
    line = line.substr(0, line.find('\n'));
    auto event = diagnostics::event_from_json_text(line);
    ASSERT_TRUE(event) << line;
    EXPECT_EQ(event->level, "error");
    EXPECT_EQ(event->category, "console");
    EXPECT_EQ(event->message, "boom from the page 42");
    // And the store holds it in its console queue.
    auto store = base::lock_or_recover(g_app->state<config::AppState>()->diagnostics);
    ASSERT_FALSE(store->console_events.empty());
    EXPECT_EQ(store->console_events.back().message, "boom from the page 42");
}

TEST_F(Shell, WindowNumbersFromAPageAreClampedNeverCastBlindly) {
    // A hidden window, so the clamped size never gets a backing store.
    shell::WindowOptions options;
    // Made with create_window() because open_window() would show it.
    options.label = "huge";
    options.url = "index.html#pin/warm";
    options.visible = false;
    auto window = g_app->create_window(options);
    ASSERT_TRUE(window);
    // The page shell's event hook serves as the sign that the page is ready for calls.
    ASSERT_TRUE(pump_until([&] {
        return run_js("huge", "return typeof window.__quilloraEvent === 'function';") == true;
    }));
    // 5e9 is more than a 32-bit int can hold (2147483647), and converting such a double to int is
    // undefined in C++. The calls must answer 200: a number out of range is brought into range,
    // not refused.
    Json answer = run_js("huge", std::string(kPost) + R"(
        return [await json('shell.window.set_size', {width: 5e9, height: 5e9}),
                await json('shell.window.set_position', {x: -5e9, y: 5e9})];
    )");
    EXPECT_EQ(answer[0]["status"], 200) << answer.dump();
    EXPECT_EQ(answer[1]["status"], 200) << answer.dump();
    auto size = (*window)->inner_size();
    ASSERT_TRUE(size);
    // 32767 is the largest signed 16-bit value. The lower bound catches a width that came out as
    // zero or negative.
    EXPECT_LE(size->width, 32767.0);
    EXPECT_GE(size->width, 1.0);
    (void)(*window)->destroy();
    ASSERT_TRUE(pump_until([] { return !g_app->get_window("huge"); }));
}

TEST_F(Shell, AWindowChangeQueuedFromAnotherThreadLogsItsFailure) {
    auto window = open_window("doomed", "index.html#pin/warm");
    ASSERT_TRUE(window);
    // Queued while the window still exists, run after it is gone.
    shell::Result<void> queued = base::fail(base::AppError::other("not called"));
    // join() blocks the thread that pumps the main loop, so the hide can be queued but cannot run
    // yet. close() then comes first, and the queued hide finds the window gone when the loop is
    // pumped below.
    std::thread([&] { queued = window->hide(); }).join();
    ASSERT_TRUE(window->close());
    std::string log_text;
    // By the time the hide runs its caller has long returned, so the log is where the failure can
    // be seen.
    ASSERT_TRUE(pump_until([&] {
        log_text = integration::log_text();
        return log_text.find("Window doomed: hide failed: window is gone") != std::string::npos;
    })) << log_text;
}

TEST_F(Shell, NavigationAwayFromTheAppIsRefused) {
    run_js("main", "location.href = 'https://example.com/'; return true;");
    // The condition is never true, so this pumps for the full 300 ms. A refused navigation gives
    // no sign to wait for; the time is there for a wrongly allowed one to show in the address.
    pump_until([] { return false; }, 300ms);
    auto url = g_app->get_window("main")->url();
    ASSERT_TRUE(url);
    // rfind() with position 0 looks at the start alone, so this means "begins with".
    EXPECT_EQ(url->rfind("app://localhost/", 0), 0u) << *url;
}

}  // namespace
