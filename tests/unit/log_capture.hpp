#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "base/log.hpp"

// Installs the process log for one test, with standard output captured in memory.
class LogCapture {
  public:
    explicit LogCapture(const std::filesystem::path& directory,
                        logging::Filter filter = logging::Filter::default_filter()) {
        logging::LogOptions options;
        options.directory = directory;
        options.filter = std::move(filter);
        options.colour = false;
        options.stdout_sink = [this](std::string_view line) {
            std::lock_guard lock(mutex_);
            text_ += line;
        };
        guard_ = std::move(*logging::start(std::move(options)));
    }
    ~LogCapture() { guard_.reset(); }

    std::string text() {
        std::lock_guard lock(mutex_);
        return text_;
    }
    bool contains(const std::string& needle) { return text().find(needle) != std::string::npos; }

  private:
    std::mutex mutex_;
    std::string text_;
    std::unique_ptr<logging::LogGuard> guard_;
};

// The whole file as bytes (empty when it cannot be read).
inline std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// A fresh folder under the system's temporary folder, removed at the end.
class TempDir {
  public:
    TempDir() {
        static int counter = 0;
        path_ = std::filesystem::temp_directory_path() /
                ("quillora-test-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};
