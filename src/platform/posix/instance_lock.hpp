#pragma once

// The operating-system pieces of the single-instance guard: a lock file held with
// flock (the holder's pid written into it), a Unix socket in the private runtime
// folder, and what /proc tells about another process.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include <tl/expected.hpp>

namespace platform::posix {

using Errno = int;

class FileLock {
  public:
    // Opens (creating 0600, never through a link) without taking the lock.
    static tl::expected<FileLock, Errno> open(const std::filesystem::path& path);
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

    bool try_lock();
    // Tries until the time is up; true once held.
    bool lock_within(std::chrono::milliseconds limit);
    void unlock();
    bool held() const { return held_; }

    // The holder writes its pid so that others can name it.
    void write_pid(pid_t pid);
    // The process holding the lock: the kernel's lock table where it names this file,
    // else the pid the holder wrote.
    std::optional<pid_t> holder() const;

  private:
    explicit FileLock(int fd) : fd_(fd) {}
    int fd_ = -1;
    bool held_ = false;
};

// A listening socket at `path` (an older socket file there is removed first), 0600.
tl::expected<int, Errno> listen_socket(const std::filesystem::path& path);
tl::expected<int, Errno> connect_socket(const std::filesystem::path& path);
bool is_socket(const std::filesystem::path& path);
std::optional<uid_t> peer_uid(int fd);

// Writes all bytes or fails once the time is up.
bool write_all(int fd, const void* data, std::size_t size, std::chrono::milliseconds limit);
// One byte, or nothing when the time is up or the peer closed.
std::optional<unsigned char> read_byte(int fd, std::chrono::milliseconds limit);

std::optional<uid_t> process_uid(pid_t pid);
// The file name of the process's executable; a replaced file still counts as its own.
std::optional<std::string> process_executable_name(pid_t pid);
// Gone, or ended and waiting to be reaped.
bool process_ended(pid_t pid);

}  // namespace platform::posix
