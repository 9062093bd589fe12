#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/log.hpp"

namespace logging {

// Bounded line queue: a full queue drops the new line; a push never waits for the disk.
class LineQueue {
  public:
    explicit LineQueue(std::size_t capacity) : capacity_(capacity) {}
    bool try_push(std::string line);
    // Waits for lines or for close; false once closed and empty.
    bool pop_all(std::vector<std::string>& out);
    void close();
    // Waits until the consumer has taken and finished every line pushed before.
    void wait_drained();
    void mark_done(std::size_t count);
    std::size_t dropped() const;

  private:
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::condition_variable drained_;
    std::deque<std::string> lines_;
    std::size_t capacity_;
    std::size_t pushed_ = 0;
    std::size_t done_ = 0;
    std::size_t dropped_ = 0;
    bool closed_ = false;
};

// The day's file, named by the UTC date; reopened on the first write of a new day.
class DailyFile {
  public:
    DailyFile(std::filesystem::path directory, Clock clock)
        : directory_(std::move(directory)), clock_(std::move(clock)) {}
    ~DailyFile();
    DailyFile(const DailyFile&) = delete;
    DailyFile& operator=(const DailyFile&) = delete;

    std::error_code open_today();
    void write(const std::vector<std::string>& lines);

  private:
    std::error_code open_named(const std::string& name);

    std::filesystem::path directory_;
    Clock clock_;
    std::string name_;
    int fd_ = -1;
};

// The one thread that writes queued lines to the daily file.
class FileWriter {
  public:
    FileWriter(std::filesystem::path directory, Clock clock, std::size_t capacity)
        : queue_(capacity), file_(std::move(directory), std::move(clock)) {}
    ~FileWriter() { stop(); }

    std::error_code open() { return file_.open_today(); }
    std::error_code start();
    bool push(std::string line) { return queue_.try_push(std::move(line)); }
    void flush();
    void stop();
    std::size_t dropped() const { return queue_.dropped(); }

  private:
    void run();

    LineQueue queue_;
    DailyFile file_;
    std::thread thread_;
    std::mutex lifecycle_;
};

}  // namespace logging
