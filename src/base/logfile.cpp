/*
 * Carries log lines from the code that logs them to a dated file through a bounded in-memory
 * queue. A push only takes a short lock; one consumer takes all queued lines as a batch, appends
 * them to the file and then reports the batch done, which is what a flush waits for. Stopping
 * closes the queue first, so the consumer still empties it before it ends.
 */
#include "base/logfile.hpp"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace logging {

bool LineQueue::try_push(std::string line) {
    {
        std::lock_guard lock(mutex_);
        if (closed_ || lines_.size() >= capacity_) {
            ++dropped_;
            return false;
        }
        lines_.push_back(std::move(line));
        ++pushed_;
    }
    ready_.notify_one();
    return true;
}

bool LineQueue::pop_all(std::vector<std::string>& out) {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return closed_ || !lines_.empty(); });
    // Closing discards nothing: lines still queued are handed out first, and false comes only on
    // the call that finds none left.
    if (lines_.empty()) return false;
    while (!lines_.empty()) {
        out.push_back(std::move(lines_.front()));
        lines_.pop_front();
    }
    return true;
}

void LineQueue::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    ready_.notify_all();
}

void LineQueue::mark_done(std::size_t count) {
    {
        std::lock_guard lock(mutex_);
        done_ += count;
    }
    drained_.notify_all();
}

void LineQueue::wait_drained() {
    std::unique_lock lock(mutex_);
    // Fixed on entry, so later pushes do not prolong the wait: with pushed_ at 7 and done_ at 4,
    // it ends once done_ reaches 7. Dropped lines are in neither count.
    std::size_t target = pushed_;
    drained_.wait(lock, [&] { return done_ >= target; });
}

std::size_t LineQueue::dropped() const {
    std::lock_guard lock(mutex_);
    return dropped_;
}

DailyFile::~DailyFile() {
    if (fd_ >= 0) ::close(fd_);
}

std::error_code DailyFile::open_named(const std::string& name) {
    std::error_code error;
    fs::create_directories(directory_, error);
    if (error) return error;
    int fd = ::open((directory_ / name).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return {errno, std::generic_category()};
    // The old descriptor goes only after the new one has opened, so a failure leaves fd_ and name_
    // still matching.
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
    name_ = name;
    return {};
}

std::error_code DailyFile::open_today() {
    return open_named(log_file_name(clock_()));
}

void DailyFile::write(const std::vector<std::string>& lines) {
    std::string name = log_file_name(clock_());
    // A failed reopen keeps writing to the old day's file rather than losing lines.
    if (name != name_) open_named(name);
    if (fd_ < 0) return;
    std::string batch;
    for (const std::string& line : lines) batch += line;
    std::size_t written = 0;
    while (written < batch.size()) {
        ssize_t n = ::write(fd_, batch.data() + written, batch.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        written += static_cast<std::size_t>(n);
    }
}

std::error_code FileWriter::start() {
    std::lock_guard lock(lifecycle_);
    if (thread_.joinable()) return {};
    try {
        thread_ = std::thread([this] { run(); });
    } catch (const std::system_error& error) {
        return error.code();
    }
    return {};
}

void FileWriter::run() {
    std::vector<std::string> lines;
    while (queue_.pop_all(lines)) {
        file_.write(lines);
        // Counted even if the file write failed, or a flush would wait forever.
        queue_.mark_done(lines.size());
        lines.clear();
    }
}

void FileWriter::flush() {
    {
        std::lock_guard lock(lifecycle_);
        // With no thread to raise done_, the wait would not end.
        if (!thread_.joinable()) return;
    }
    queue_.wait_drained();
}

void FileWriter::stop() {
    std::lock_guard lock(lifecycle_);
    // Must precede the join, because run() returns only once the queue is closed and empty.
    queue_.close();
    if (thread_.joinable()) {
        thread_.join();
    } else {
        run();  // never started: write out what was queued here
    }
}

}  // namespace logging
