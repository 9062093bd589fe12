// Live drawing over 1,000 committed annotations in WebKitGTK itself, each frame's
// script work beside a floor measured in the same run (the same points drawn as a
// plain polyline), at 8 and 4 samples per frame and canvas scales 1 and 1.5. A 144 Hz
// display leaves 6.9 ms per frame.
#include <fmt/format.h>

#include "live_page.hpp"

int main(int argc, char** argv) {
    (void)argc;
    auto ran = run_live_page(argv[0], "__quilloraLiveBench");
    if (!ran) return 1;
    auto& result = *ran;
    if (!result.is_array()) {
        fmt::print(stderr, "the benchmark did not run: {}\n", result.dump());
        return 1;
    }
    auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    fmt::print(
        "live pen stroke over 1,000 annotations (WebKitGTK); the page clock ticks in\n"
        "whole milliseconds, so the mean is the precise figure\n");
    for (const auto& run : result) {
        auto ms = [&](const char* key) { return run[key].get<double>(); };
        fmt::print("\n{} samples per frame, canvas scale {}, {} frames\n",
                   run["samplesPerFrame"].get<int>(), run["scale"].get<double>(),
                   run["frames"].get<int>());
        fmt::print("{:<30} {:>9} {:>9} {:>7}\n", "figure", "engine", "floor", "ratio");
        for (auto [label, live, floor] :
             {std::tuple{"frame script work, mean ms", "liveMean", "floorMean"},
              {"frame script work, median ms", "liveMedian", "floorMedian"},
              {"frame script work, p95 ms", "liveP95", "floorP95"},
              {"worst frame ms", "liveMax", "floorMax"}}) {
            fmt::print("{:<30} {:>9.3f} {:>9.3f} {:>7.2f}\n", label, ms(live), ms(floor),
                       ratio(ms(live), ms(floor)));
        }
        fmt::print("{:<30} {:>9.3f}\n", "commit of the stroke ms", ms("commit"));
    }
    fmt::print("\nframe budget at 144 Hz: 6.9 ms\n");
    return 0;
}
