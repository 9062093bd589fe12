// The live benchmarks' common course: the page script loaded into a 1920x1080 shell window,
// one of its entry points awaited, the shell and its data folder removed again.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include <fmt/format.h>
#include <glib.h>
#include <unistd.h>

#include "integration.hpp"

// The entry point's result; nothing when the shell did not start (said on stderr).
inline std::optional<integration::Json> run_live_page(const char* argv0, const char* entry) {
    std::ifstream in(QUILLORA_LIVE_JS, std::ios::binary);
    std::stringstream script;
    script << in.rdbuf();
    auto dir = std::string(g_get_tmp_dir()) + "/quillora-bench-" + std::to_string(getpid());
    auto app = integration::start(argv0, dir);
    if (!app) {
        fmt::print(stderr, "cannot start the shell: {}\n", app.error().display());
        return std::nullopt;
    }
    auto window = integration::g_app->get_window("main");
    (void)window->set_size({1920, 1080});
    auto result = integration::run_js(
        "main", script.str() + "\nreturn await window." + entry + "();", std::chrono::minutes(5));
    app->reset();
    std::error_code error;
    std::filesystem::remove_all(dir, error);
    return result;
}
