// The native steps of a region capture at the screen's size, each beside a floor measured
// in the same run: the grab (MIT-SHM read and conversion) beside a plain copy of as many
// bytes, the picture painted beneath the page and the bake of a drawing beside the same
// copy, and the preview encode at several
// settings beside writing the raw bytes. Run inside scripts/x-session [--size WxH].

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include <fmt/format.h>

#include "capture/backdrop.hpp"
#include "capture/bake.hpp"
#include "capture/png.hpp"
#include "capture/preview.hpp"
#include "platform/x11/screen_grab.hpp"
#include "platform/x11/window_list.hpp"

namespace {

// Times each step with the same helper and prints it beside a floor from the same run. main first
// finds a size the grab accepts, then works as a chain: the grabbed image feeds the backdrop and
// the frame, the bake draws on that frame, and the raw write and the encodes take their pixels
// from it, so the order of the steps matters. The memory steps are set against a plain copy, the
// encodes against a raw file write. The figure is the middle of the sorted times, for an even
// count the upper of the two: with 10 runs, index 5, the sixth smallest.
double median_ms(int runs, const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// A floor of zero prints a ratio of 0.00 instead of dividing by it; 12 ms over a floor of 4 ms
// prints 3.00.
void row(const char* what, double value, double floor) {
    fmt::print("{:<44} {:>9.2f} ms   floor {:>8.2f} ms   ratio {:>6.2f}\n", what, value, floor,
               floor > 0 ? value / floor : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 10;
    auto grab = platform::x11::make_screen_grab();
    // One pixel first, so a grab that cannot work at all is reported with its error; in the search
    // below a failure just means the next size is tried.
    auto probe = grab->grab({0, 0, 1, 1});
    if (!probe) {
        fmt::print(stderr, "screen grab failed: {}\n", probe.error());
        return 1;
    }
    // The root's size: grow until the server refuses.
    std::uint32_t width = 0, height = 0;
    // Sizes go from the largest down and the first one grabbed is kept.
    for (std::uint32_t w : {7680u, 5120u, 3840u, 2560u, 1920u, 1280u}) {
        for (std::uint32_t h : {4320u, 2880u, 2160u, 1440u, 1080u, 720u}) {
            // Keeps 16:9 pairs only: 3840 x 2160 passes as 34560 on both sides, 3840 x 1440 does
            // not.
            if (w * 9 != h * 16) continue;
            if (grab->grab({0, 0, w, h})) {
                width = w;
                height = h;
                break;
            }
        }
        // The inner break leaves only the height loop; a width that is set ends the search.
        if (width) break;
    }
    if (!width) return 1;
    fmt::print("screen {} x {}, medians of {}\n", width, height, runs);

    // Both buffers are filled here, so their memory has been written once before the copy is
    // timed.
    std::vector<std::uint8_t> copy_source(std::size_t(width) * height * 4, 1);
    std::vector<std::uint8_t> copy_target(copy_source.size());
    const double copy = median_ms(
        runs, [&] { std::memcpy(copy_target.data(), copy_source.data(), copy_source.size()); });

    platform::RgbaImage image;
    // The last run's image stays in place for the steps below.
    const double grab_ms = median_ms(runs, [&] { image = *grab->grab({0, 0, width, height}); });
    row("grab (XShm + BGRX to RGBA)", grab_ms, copy);

    std::shared_ptr<const shell::Backdrop> backdrop;
    const double picture =
        median_ms(runs, [&] { backdrop = capture::backdrop_of(image.rgba, width, height); });
    row("frozen frame for beneath the page (to BGRX)", picture, copy);

    capture::CaptureFrame frame{width, height, image.rgba};
    capture::CaptureSubmission ink;
    // Half the width and half the height make a quarter of the area, centred by the offsets: on
    // 3840 x 2160, 1920 x 1080 at 960, 540.
    ink.width = width / 2;
    ink.height = height / 2;
    ink.rgba.assign(std::size_t(ink.width) * ink.height * 4, 0);
    // Inks every seventh pixel in red and leaves the rest fully transparent. Pixels 0, 7, 14 and
    // 21 get alpha 255, 128, 128 and 255, so the bake meets clear, half and opaque ink.
    for (std::size_t i = 0; i < ink.rgba.size(); i += 4 * 7) {
        ink.rgba[i] = 255;
        ink.rgba[i + 3] = (i / 4) % 3 == 0 ? 255 : 128;
    }
    ink.offset_x = width / 4;
    ink.offset_y = height / 4;
    ink.canvas_width = width;
    ink.canvas_height = height;
    // Each run is given the same frame, not a fresh one.
    const double bake = median_ms(runs, [&] { capture::apply_submission(frame, ink); });
    row("bake of a drawing over a quarter of the screen", bake, copy);

    const auto dir = std::filesystem::temp_directory_path();
    // The stream closes as the lambda returns, so opening, writing and the final flush all count.
    const double raw_write = median_ms(runs, [&] {
        std::ofstream out(dir / "quillora-bench-raw.bin", std::ios::binary);
        out.write(reinterpret_cast<const char*>(frame.rgba.data()),
                  std::streamsize(frame.rgba.size()));
    });
    struct Setting {
        const char* name;
        capture::PngOptions options;
    };
    const Setting settings[] = {{"preview PNG, no filter, zlib 1", {1, false}},
                                {"preview PNG, no filter, zlib 3", {3, false}},
                                {"preview PNG, filters, zlib 3", {3, true}},
                                {"preview PNG, no filter, zlib 6", {6, false}}};
    for (const auto& s : settings) {
        std::size_t bytes = 0;
        // Encoding and writing are timed together, to compare with the raw write; bytes keeps the
        // size for the label.
        const double ms = median_ms(runs, [&] {
            auto png = capture::encode_png(frame.rgba, width, height, s.options);
            bytes = png->size();
            std::ofstream out(dir / "quillora-bench.png", std::ios::binary);
            out.write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
        });
        row(fmt::format("{} ({:.2f} MB)", s.name, bytes / 1e6).c_str(), ms, raw_write);
    }
    {
        std::size_t bytes = 0;
        // Built outside the timed work, so only the encode and the write count.
        const capture::CaptureFrame preview_frame{width, height, frame.rgba};
        const double ms = median_ms(runs, [&] {
            auto bmp = capture::encode_capture_preview(preview_frame);
            bytes = bmp->size();
            std::ofstream out(dir / "quillora-bench.bmp", std::ios::binary);
            out.write(reinterpret_cast<const char*>(bmp->data()), std::streamsize(bmp->size()));
        });
        row(fmt::format("preview BMP, as shipped ({:.2f} MB)", bytes / 1e6).c_str(), ms, raw_write);
        std::filesystem::remove(dir / "quillora-bench.bmp");
    }
    std::filesystem::remove(dir / "quillora-bench-raw.bin");
    std::filesystem::remove(dir / "quillora-bench.png");

    auto windows = platform::x11::make_window_list();
    std::size_t count = 0;
    // Has no floor to stand beside, so it is printed without row().
    const double list = median_ms(runs, [&] { count = windows->snapping_windows().size(); });
    fmt::print("{:<44} {:>9.2f} ms   ({} windows)\n", "snapping window list", list, count);
    return 0;
}
