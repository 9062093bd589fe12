// The image scheme as pages meet it: a real web view in the shell's web context.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <cairo.h>
#include <libsoup/soup.h>
#include <unistd.h>

#include "integration.hpp"
#include "platform/private_folder.hpp"
#include "shell/gtk/web_window.hpp"

namespace fs = std::filesystem;

namespace {

using integration::g_app;
using integration::Json;
using integration::pump_until;
using integration::run_js;

// What a page builds with imageUrl(): the whole path as one encoded segment.
std::string image_url_js(const fs::path& path) {
    // dump() yields a quoted and escaped JavaScript literal, and encodeURIComponent also encodes
    // the slashes: /a/b.png becomes %2Fa%2Fb.png.
    return "'quillora://localhost/' + encodeURIComponent(" + Json(path.string()).dump() + ")";
}

// The zeros stay when no response arrives, so a load that got nowhere shows as status 0 and
// matches no expected status.
struct Answer {
    guint status = 0;
    guint64 length = 0;
    std::string body;
};

// Loads an address as a main resource in a bare view sharing the shell's web process
// and reads the response as WebKit handed it over.
Answer load(const std::string& uri) {
    auto main = std::dynamic_pointer_cast<shell::gtk::WebWindow>(g_app->get_window("main"));
    GtkWidget* view =
        GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", main->view(), nullptr));
    // A new widget has a floating reference. This view is never put in a container, so the
    // reference is taken here and given back at the end of the function.
    g_object_ref_sink(view);
    bool finished = false;
    auto on_load = +[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        // WebKit also reports a load as finished after it has failed, so refused addresses end the
        // wait too.
        if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(data) = true;
    };
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load), &finished);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri.c_str());
    EXPECT_TRUE(pump_until([&] { return finished; })) << uri;

    Answer answer;
    WebKitWebResource* resource = webkit_web_view_get_main_resource(WEBKIT_WEB_VIEW(view));
    WebKitURIResponse* response = resource ? webkit_web_resource_get_response(resource) : nullptr;
    if (response != nullptr) {
        answer.status = webkit_uri_response_get_status_code(response);
        answer.length = webkit_uri_response_get_content_length(response);
        struct Read {
            Answer* answer;
            bool done = false;
        } read{&answer};
        // The body is delivered through a callback, so the loop is pumped until it has run; read
        // stays on this stack frame meanwhile. The body is left empty when WebKit returns no
        // bytes.
        webkit_web_resource_get_data(
            resource, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                auto* read = static_cast<Read*>(data);
                gsize size = 0;
                guchar* bytes = webkit_web_resource_get_data_finish(WEBKIT_WEB_RESOURCE(source),
                                                                    result, &size, nullptr);
                if (bytes != nullptr)
                    read->answer->body.assign(reinterpret_cast<char*>(bytes), size);
                g_free(bytes);
                read->done = true;
            },
            &read);
        pump_until([&] { return read.done; });
    }
    // Destroying the widget ends its use by GTK, and the unref then drops the reference sunk
    // above.
    gtk_widget_destroy(view);
    g_object_unref(view);
    return answer;
}

class ImageScheme : public ::testing::Test {
  protected:
    void SetUp() override {
        // The folder is asked of the program's own function, so the test image lies where the
        // scheme looks for pins. A fatal failure here keeps the test body from running.
        auto made = platform::private_image_folder();
        ASSERT_TRUE(made) << made.error().display();
        folder = *made;
        // A pin number no other run uses, so parallel runs never meet.
        pin = folder / ("pin-" + std::to_string(900000 + ::getpid()) + ".png");
        // The three channels have clearly different values, so a swapped channel order would show
        // in the pixel checks.
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 40, 30);
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 200 / 255.0, 30 / 255.0, 160 / 255.0);
        cairo_paint(cr);
        cairo_destroy(cr);
        ASSERT_EQ(cairo_surface_write_to_png(surface, pin.c_str()), CAIRO_STATUS_SUCCESS);
        cairo_surface_destroy(surface);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove(pin, ignored);
        // The main window is shared by all tests, and an image left in the page would cover part
        // of later snapshots.
        run_js("main",
               "document.querySelectorAll('.scheme-test').forEach((e) => e.remove()); "
               "return true;");
    }

    fs::path folder;
    fs::path pin;
};

TEST_F(ImageScheme, APinImageLoadsInAPageAndItsPixelsArrive) {
    // The image is fixed at the top left above everything else, so page and snapshot coordinates
    // agree. Errors resolve the promise instead of leaving it pending, so a refusal shows at once
    // as 'error'. The two nested animation frames let a frame with the image be painted before the
    // snapshot.
    Json loaded = run_js("main", R"(
        const img = new Image();
        img.className = 'scheme-test';
        img.style.cssText = 'position:fixed;left:0;top:0;z-index:99999;width:40px;height:30px';
        const done = new Promise((resolve) => {
            img.onload = () => resolve([img.naturalWidth, img.naturalHeight]);
            img.onerror = () => resolve('error');
        });
        img.src = )" + image_url_js(pin) +
                                     R"(;
        document.body.appendChild(img);
        const size = await done;
        await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
        return size;
    )");
    ASSERT_EQ(loaded, Json::parse("[40, 30]"));

    cairo_surface_t* shot = integration::snapshot("main");
    ASSERT_NE(shot, nullptr);
    cairo_surface_flush(shot);
    const unsigned char* data = cairo_image_surface_get_data(shot);
    int stride = cairo_image_surface_get_stride(shot);
    // Two points near opposite corners and one in the middle, all inside the 40 by 30 image, so a
    // partly painted picture is noticed.
    for (auto [x, y] : {std::pair{2, 2}, {37, 27}, {20, 15}}) {
        const unsigned char* p = data + y * stride + x * 4;  // B, G, R, A
        EXPECT_NEAR(p[2], 200, 2) << x << "," << y;
        EXPECT_NEAR(p[1], 30, 2) << x << "," << y;
        EXPECT_NEAR(p[0], 160, 2) << x << "," << y;
    }
    cairo_surface_destroy(shot);
}

TEST_F(ImageScheme, OtherFilesAndEscapesFailToLoadInThePage) {
    std::ofstream(folder / "notes.txt") << "text";
    // The first lies in the folder but isn't a pin. The second reaches the existing pin through
    // "..", so it fails for its spelling and not for want of a file. The third is a proper pin
    // name with no file behind it.
    const std::string cases[] = {
        (folder / "notes.txt").string(),
        (folder / ".." / folder.filename() / pin.filename()).string(),
        (folder / "pin-0.png").string(),
    };
    for (const auto& path : cases) {
        // An image element tells the page only that loading failed, not why; the statuses are told
        // apart in the next test.
        Json result = run_js("main", R"(
            const img = new Image();
            const done = new Promise((resolve) => {
                img.onload = () => resolve('loaded');
                img.onerror = () => resolve('error');
            });
            img.src = )" + image_url_js(path) +
                                         R"(;
            return await done;
        )");
        EXPECT_EQ(result, "error") << path;
    }
    fs::remove(folder / "notes.txt");
}

TEST_F(ImageScheme, WebKitReceivesTheStatusesAsAnswered) {
    auto url = [](const fs::path& path) {
        // With no reserved characters allowed, slashes are escaped as well, which matches what
        // encodeURIComponent does in a page.
        char* escaped = g_uri_escape_string(path.c_str(), nullptr, FALSE);
        std::string out = std::string("quillora://localhost/") + escaped;
        g_free(escaped);
        return out;
    };
    // The string gets the file's size first, because read() fills existing memory and doesn't grow
    // it.
    std::string file(fs::file_size(pin), '\0');
    std::ifstream(pin, std::ios::binary)
        .read(file.data(), static_cast<std::streamsize>(file.size()));
    Answer served = load(url(pin));
    EXPECT_EQ(served.status, 200u);
    EXPECT_EQ(served.body, file);

    struct Case {
        std::string uri;
        guint status;
    };
    // The last two names differ only in the case of the extension and neither file exists, yet one
    // is refused and the other not found: the name is judged before the file is looked for.
    const Case cases[] = {
        {url(folder / ".." / folder.filename() / pin.filename()), 403},
        {url(folder.parent_path() / pin.filename()), 403},
        {url(folder / "pin-0.PNG"), 403},
        {url(folder / "pin-0.png"), 404},
    };
    for (const auto& c : cases) {
        Answer answer = load(c.uri);
        EXPECT_EQ(answer.status, c.status) << c.uri;
        // A refusal carries no content, so its length must be zero as well.
        EXPECT_EQ(answer.length, 0u) << c.uri;
    }
}

}  // namespace
