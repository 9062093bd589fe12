// Live drawing over 1,000 committed annotations in WebKitGTK itself, each 60 Hz
// frame's script work beside a floor measured in the same run (the same points drawn
// as a plain polyline). The budget of one frame is 16.7 ms.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <glib.h>
#include <unistd.h>

#include "integration.hpp"

int main(int argc, char** argv) {
    (void)argc;
    std::ifstream in(QUILLORA_LIVE_JS, std::ios::binary);
    std::stringstream script;
    script << in.rdbuf();
    auto dir = std::string(g_get_tmp_dir()) + "/quillora-bench-" + std::to_string(getpid());
    auto app = integration::start(argv[0], dir);
    if (!app) {
        std::fprintf(stderr, "cannot start the shell: %s\n", app.error().display().c_str());
        return 1;
    }
    auto window = integration::g_app->get_window("main");
    (void)window->set_size({1920, 1080});
    auto result =
        integration::run_js("main", script.str() + "\nreturn await window.__quilloraLiveBench();");
    app->reset();
    std::error_code error;
    std::filesystem::remove_all(dir, error);
    if (!result.is_object()) {
        std::fprintf(stderr, "the benchmark did not run: %s\n", result.dump().c_str());
        return 1;
    }
    auto ms = [&](const char* key) { return result[key].get<double>(); };
    auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    std::printf("live pen stroke over 1,000 annotations, %d frames of 8 samples (WebKitGTK)\n",
                result["frames"].get<int>());
    std::printf("%-30s %9s %9s %7s\n", "figure", "engine", "floor", "ratio");
    // The page's clock ticks in whole milliseconds: the mean is the precise figure.
    std::printf("%-30s %9.3f %9.3f %7.2f\n", "frame script work, mean ms", ms("liveMean"),
                ms("floorMean"), ratio(ms("liveMean"), ms("floorMean")));
    std::printf("%-30s %9.3f %9.3f %7.2f\n", "frame script work, median ms", ms("liveMedian"),
                ms("floorMedian"), ratio(ms("liveMedian"), ms("floorMedian")));
    std::printf("%-30s %9.3f %9.3f %7.2f\n", "frame script work, p95 ms", ms("liveP95"),
                ms("floorP95"), ratio(ms("liveP95"), ms("floorP95")));
    std::printf("%-30s %9.3f\n", "worst frame ms", ms("liveMax"));
    std::printf("%-30s %9.3f\n", "commit of the stroke ms", ms("commit"));
    std::printf("frame budget at 60 Hz: 16.7 ms\n");
    return 0;
}
