// The editing tools in WebKitGTK itself over 1,000 committed annotations: each frame's
// script work while an eraser sweeps the whole screen (stroke and object modes) and while
// a selection of 200 is dragged, beside the floor of a full repaint of the committed
// layer alone, measured in the same run. A 144 Hz display leaves 6.9 ms per frame.
#include <fmt/format.h>

#include "live_page.hpp"

int main(int argc, char** argv) {
    (void)argc;
    auto ran = run_live_page(argv[0], "__quilloraToolsBench");
    if (!ran) return 1;
    auto& result = *ran;
    if (!result.is_object() || !result["tools"].is_array()) {
        fmt::print(stderr, "the benchmark did not run: {}\n", result.dump());
        return 1;
    }
    const auto& floor = result["repaint"];
    auto ms = [](const auto& run, const char* key) { return run[key].template get<double>(); };
    auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    fmt::print(
        "editing tools over 1,000 annotations (WebKitGTK, 1920x1080); floor: a full repaint\n"
        "of the committed layer alone, {} frames; the page clock ticks in whole milliseconds,\n"
        "so the mean is the precise figure\n",
        floor["frames"].get<int>());
    for (const auto& run : result["tools"]) {
        fmt::print("\n{}, {} frames\n", run["name"].get<std::string>(), run["frames"].get<int>());
        fmt::print("{:<30} {:>9} {:>9} {:>7}\n", "figure", "tool", "floor", "ratio");
        for (auto [label, key] : {std::pair{"frame script work, mean ms", "mean"},
                                  {"frame script work, median ms", "median"},
                                  {"frame script work, p95 ms", "p95"},
                                  {"worst frame ms", "max"}}) {
            fmt::print("{:<30} {:>9.3f} {:>9.3f} {:>7.2f}\n", label, ms(run, key), ms(floor, key),
                       ratio(ms(run, key), ms(floor, key)));
        }
        fmt::print("{:<30} {:>9.3f}\n", "end of the gesture ms", ms(run, "commit"));
    }
    fmt::print("\nframe budget at 144 Hz: 6.9 ms\n");
    return 0;
}
