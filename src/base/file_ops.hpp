#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "base/result.hpp"

// The few file operations the configuration, log and event files need, behind one
// interface so that tests can make a single step fail.
namespace base {

enum class EntryKind { Missing, Regular, Directory, Symlink, Other, Unknown };

struct ReadFailure {
    bool too_large = false;  // larger than the caller's limit; nothing was read
    std::error_code error;
};

class FileOps {
  public:
    virtual ~FileOps() = default;
    // Does not follow a symbolic link at the path itself.
    virtual EntryKind entry_kind(const std::filesystem::path& path) = 0;
    // Follows symbolic links.
    virtual EntryKind target_kind(const std::filesystem::path& path) = 0;
    virtual std::optional<std::filesystem::path> read_symlink(
        const std::filesystem::path& path) = 0;
    virtual std::optional<std::filesystem::file_time_type> modified_time(
        const std::filesystem::path& path) = 0;
    virtual std::optional<std::uintmax_t> file_size(const std::filesystem::path& path) = 0;
    virtual Result<std::string, ReadFailure> read_file(const std::filesystem::path& path,
                                                       std::size_t max_bytes) = 0;
    // Creates or truncates, writes everything, flushes it to the disk, closes.
    virtual std::error_code write_file_synced(const std::filesystem::path& path,
                                              std::string_view bytes) = 0;
    // Opens for appending (created when missing), writes everything, closes.
    virtual std::error_code append_file(const std::filesystem::path& path,
                                        std::string_view bytes) = 0;
    virtual std::error_code rename(const std::filesystem::path& from,
                                   const std::filesystem::path& to) = 0;
    // Fails with EEXIST instead of replacing what is at `to`.
    virtual std::error_code rename_noreplace(const std::filesystem::path& from,
                                             const std::filesystem::path& to) = 0;
    virtual std::error_code remove(const std::filesystem::path& path) = 0;
    virtual std::error_code create_directories(const std::filesystem::path& path) = 0;
    virtual std::error_code sync_directory(const std::filesystem::path& path) = 0;
};

FileOps& real_file_ops();

// Where a write to `path` lands: the final target when it is a symbolic link.
std::filesystem::path resolve_link_target(FileOps& ops, const std::filesystem::path& path);

// Appends what the descriptor yields to `out` until end of file or until `out` holds at
// least `stop_after` bytes; retries interrupted reads.
std::error_code read_descriptor(int fd, std::size_t stop_after, std::string& out);

// Writes `bytes` to `path` through a temporary file beside its target, renamed over it,
// then flushes the folder. A symbolic link at `path` survives.

std::error_code write_file_atomic(FileOps& ops, const std::filesystem::path& path,
                                  std::string_view bytes, std::string_view temp_suffix = ".tmp");

}  // namespace base
