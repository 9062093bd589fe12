// Memory of the process tree (PSS of this process and its web processes) with the
// overlay page alone, the floor, and with four windows open (overlay, toolbar,
// settings, a pin): every later view is related to the first, so all share one web
// process and the growth stays small.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <glib.h>
#include <unistd.h>

#include "integration.hpp"

namespace {

std::vector<int> children(int pid) {
    std::vector<int> out;
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    for (int child; in >> child;) out.push_back(child);
    return out;
}

long pss_kb(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string key;
    long value = 0;
    while (in >> key) {
        if (key == "Pss:") {
            in >> value;
            return value;
        }
        in.ignore(1 << 20, '\n');
    }
    return 0;
}

long tree_pss_kb(int pid, int& processes) {
    ++processes;
    long total = pss_kb(pid);
    for (int child : children(pid)) total += tree_pss_kb(child, processes);
    return total;
}

void settle() {
    integration::pump_until([] { return false; }, std::chrono::milliseconds(1500));
}

}  // namespace

int main(int, char** argv) {
    auto dir = std::string(g_get_tmp_dir()) + "/quillora-bench-" + std::to_string(getpid());
    auto app = integration::start(argv[0], dir);
    if (!app) {
        fmt::print(stderr, "cannot start the shell: {}\n", app.error().display());
        return 1;
    }
    settle();
    int one_processes = 0;
    long one = tree_pss_kb(getpid(), one_processes);
    integration::open_window("toolbar", "index.html#toolbar");
    integration::open_window("settings", "index.html#settings");
    integration::open_window("pin-1", "index.html#pin/pin-1");
    settle();
    int four_processes = 0;
    long four = tree_pss_kb(getpid(), four_processes);
    app->reset();
    std::error_code error;
    std::filesystem::remove_all(dir, error);
    fmt::print("{:<36} {:>10} {:>10} {:>7}\n", "figure", "4 windows", "1 window", "ratio");
    fmt::print("{:<36} {:>10} {:>10} {:>7.2f}\n", "process tree PSS (MiB)", four / 1024, one / 1024,
               one > 0 ? static_cast<double>(four) / one : 0.0);
    fmt::print("{:<36} {:>10} {:>10}\n", "processes in the tree", four_processes, one_processes);
    return 0;
}
