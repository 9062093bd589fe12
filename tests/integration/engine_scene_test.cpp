// The drawing engine's fixed scene (pen, highlighter, line, arrow, rectangle, ellipse,
// a pressure stroke) painted by WebKitGTK, compared with the reference image.
#include <gtest/gtest.h>

#include <cairo.h>
#include <glib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "integration.hpp"

namespace {

// A missing file gives an empty string, which the test turns into a clear message.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Pixels whose channels differ by more than the tolerance, or -1 when sizes differ.
long differing_pixels(cairo_surface_t* a, cairo_surface_t* b, int tolerance) {
    int width = cairo_image_surface_get_width(a);
    int height = cairo_image_surface_get_height(a);
    if (width != cairo_image_surface_get_width(b) || height != cairo_image_surface_get_height(b)) {
        return -1;
    }
    // Cairo may still hold pending drawing; flushing brings the pixel memory up to date before it
    // is read directly.
    cairo_surface_flush(a);
    cairo_surface_flush(b);
    const unsigned char* pa = cairo_image_surface_get_data(a);
    const unsigned char* pb = cairo_image_surface_get_data(b);
    // Rows may be padded, and differently in each image, so each keeps its own stride.
    int sa = cairo_image_surface_get_stride(a);
    int sb = cairo_image_surface_get_stride(b);
    long differing = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 4; ++c) {
                // A pixel counts once however many of its channels differ. With a tolerance of 24,
                // a difference of 24 passes and 25 counts.
                if (std::abs(pa[y * sa + x * 4 + c] - pb[y * sb + x * 4 + c]) > tolerance) {
                    ++differing;
                    break;
                }
            }
        }
    }
    return differing;
}

// Renders the scene in the page and writes it as a PNG file; empty on failure.
std::string render_scene(const std::string& script, bool taper, const std::string& path) {
    integration::Json url =
        integration::run_js("main", script + "\nreturn window.__quilloraRenderScene(" +
                                        (taper ? "true" : "false") + ");");
    const std::string prefix = "data:image/png;base64,";
    // The type is tested first because get<std::string>() throws on anything but a string; rfind
    // with position 0 matches only at the very start.
    if (!url.is_string() || url.get<std::string>().rfind(prefix, 0) != 0) {
        ADD_FAILURE() << "no scene: " << url.dump();
        return {};
    }
    std::string data = url.get<std::string>();
    gsize size = 0;
    // Decoding begins after the prefix. The length comes back in size, which is needed because PNG
    // data contains zero bytes.
    guchar* png = g_base64_decode(data.c_str() + prefix.size(), &size);
    // The unnamed stream closes at the end of the statement, so the file is complete before Cairo
    // opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<char*>(png), size);
    g_free(png);
    return path;
}

}  // namespace

TEST(EngineScene, MatchesTheReferenceImage) {
    std::string script = read_file(QUILLORA_SCENE_JS);
    ASSERT_FALSE(script.empty()) << "scene script missing: " << QUILLORA_SCENE_JS;
    auto temp = [](const char* name) {
        return (std::filesystem::temp_directory_path() /
                ("quillora-" + std::string(name) + "-" + std::to_string(getpid()) + ".png"))
            .string();
    };
    std::string actual_path = render_scene(script, true, temp("scene"));
    // The same scene without the taper is a control: it shows later that the comparison is fine
    // enough to notice such a change.
    std::string flat_path = render_scene(script, false, temp("scene-flat"));
    ASSERT_FALSE(actual_path.empty() || flat_path.empty());

    const std::string reference_path = std::string(QUILLORA_TEST_DATA) + "/engine-scene.png";
    // With the variable set, the new picture becomes the reference before it is loaded, so the
    // first comparison below is of the picture with itself.
    if (g_getenv("QUILLORA_UPDATE_REFERENCE") != nullptr) {
        std::filesystem::copy_file(actual_path, reference_path,
                                   std::filesystem::copy_options::overwrite_existing);
    }
    cairo_surface_t* actual = cairo_image_surface_create_from_png(actual_path.c_str());
    cairo_surface_t* flat = cairo_image_surface_create_from_png(flat_path.c_str());
    cairo_surface_t* reference = cairo_image_surface_create_from_png(reference_path.c_str());
    // Cairo reports a file it can't read through the surface's status and not by a null pointer,
    // so the status is what has to be checked.
    ASSERT_EQ(cairo_surface_status(actual), CAIRO_STATUS_SUCCESS);
    ASSERT_EQ(cairo_surface_status(flat), CAIRO_STATUS_SUCCESS);
    ASSERT_EQ(cairo_surface_status(reference), CAIRO_STATUS_SUCCESS)
        << "no reference image at " << reference_path;
    // Tight enough that the pen taper alone (about a thousand pixels here) shows.
    const long allowed = 60;
    long differing = differing_pixels(actual, reference, 24);
    // Needed beside the upper limit: the -1 for unequal sizes would pass that one.
    EXPECT_GE(differing, 0) << "the scene's size changed";
    EXPECT_LE(differing, allowed) << differing << " pixels differ; the scene is at " << actual_path;
    long untapered = differing_pixels(flat, reference, 24);
    // More than 240 pixels must differ here, four times what the real comparison forgives.
    EXPECT_GT(untapered, 4 * allowed)
        << "turning the pen taper off changes only " << untapered << " pixels";
    cairo_surface_destroy(actual);
    cairo_surface_destroy(flat);
    cairo_surface_destroy(reference);
    // After a failure both pictures stay on disk to be looked at; the message above gives the path
    // of the first.
    if (!HasFailure()) {
        std::filesystem::remove(actual_path);
        std::filesystem::remove(flat_path);
    }
}
