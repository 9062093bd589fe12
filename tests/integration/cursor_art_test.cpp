// The overlay's drawn cursor of every kind painted by WebKitGTK: each cell shows the art
// in its colour on the grey page (the eraser in white). With QUILLORA_SNAPSHOTS set the
// picture is kept as cursors.png, to be looked at.
#include <gtest/gtest.h>

#include <cairo.h>

#include <fstream>
#include <sstream>
#include <string>

#include "integration.hpp"

namespace {

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

constexpr int kCell = 120;
constexpr int kKinds = 5;
constexpr int kRows = 3;

struct Counts {
    int tinted = 0;  // far from the grey page, towards the cursor's colour
    int white = 0;
};

// Pixels of one cell that are red (or, for the white row, near white).
Counts count_cell(cairo_surface_t* shot, int column, int row) {
    cairo_surface_flush(shot);
    const unsigned char* data = cairo_image_surface_get_data(shot);
    int stride = cairo_image_surface_get_stride(shot);
    Counts counts;
    for (int y = row * kCell; y < (row + 1) * kCell; ++y) {
        for (int x = column * kCell; x < (column + 1) * kCell; ++x) {
            const unsigned char* p = data + y * stride + x * 4;  // B, G, R, A
            if (p[2] > 200 && p[1] < 110 && p[0] < 110) counts.tinted++;
            if (p[2] > 235 && p[1] > 235 && p[0] > 235) counts.white++;
        }
    }
    return counts;
}

}  // namespace

TEST(CursorArt, EveryKindPaintsInItsColour) {
    std::string script = read_file(QUILLORA_CURSORS_JS);
    std::string style = read_file(QUILLORA_CURSORS_CSS);
    ASSERT_FALSE(script.empty() || style.empty()) << "cursor art missing: " << QUILLORA_CURSORS_JS;
    integration::open_window("cursors", "index.html");
    auto window = integration::g_app->get_window("cursors");
    ASSERT_TRUE(window);
    (void)window->set_size({kKinds * kCell, kRows * kCell});
    integration::Json css = style;
    integration::run_js("cursors",
                        "const sheet = document.createElement('style'); sheet.textContent = " +
                            css.dump() + "; document.head.append(sheet);\n" + script +
                            "\nquilloraCursors.render(); return true;");
    integration::pump_until([] {
        return integration::run_js("cursors", "return innerWidth;") == kKinds * kCell &&
               integration::run_js("cursors",
                                   "return document.querySelectorAll('.overlay-cursor').length;") ==
                   kKinds * kRows;
    });
    integration::run_js("cursors",
                        "await new Promise((r) => requestAnimationFrame(() => "
                        "requestAnimationFrame(r))); return true;");
    cairo_surface_t* shot = integration::snapshot("cursors");
    ASSERT_NE(shot, nullptr);
    ASSERT_GE(cairo_image_surface_get_width(shot), kKinds * kCell);
    ASSERT_GE(cairo_image_surface_get_height(shot), kRows * kCell);
    const char* kinds[kKinds] = {"pen", "highlighter", "eraser", "crosshair", "dot"};
    for (int row = 0; row < kRows; ++row) {
        for (int k = 0; k < kKinds; ++k) {
            Counts counts = count_cell(shot, k, row);
            bool eraser = k == 2;
            bool white_row = row == 2;
            SCOPED_TRACE(std::string(kinds[k]) + " in row " + std::to_string(row));
            // The eraser is drawn white whatever the colour; the others take the colour.
            if (eraser || white_row) {
                EXPECT_GT(counts.white, 20);
            } else {
                EXPECT_GT(counts.tinted, 20);
            }
            if (eraser) {
                EXPECT_EQ(counts.tinted, 0);
            }
        }
    }
    // A doubled scale doubles the pen: about four times its coloured pixels.
    EXPECT_GT(count_cell(shot, 0, 1).tinted, 3 * count_cell(shot, 0, 0).tinted);
    cairo_surface_destroy(shot);
    window->close();
}
