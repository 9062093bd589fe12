#pragma once

// The private folder where captures and pins leave the images that the pages load
// through the image scheme. Other users must not be able to read it, nor put a file
// or a link there that we would serve or write through.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "base/result.hpp"

namespace platform {

// A file descriptor that closes itself.
class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd();

    int get() const { return fd_; }
    int release();

  private:
    int fd_ = -1;
};

// $XDG_RUNTIME_DIR/Quillora, or $TMPDIR/Quillora-<uid> (TMPDIR defaulting to /tmp)
// when XDG_RUNTIME_DIR is unset; created with mode 0700 when missing. An existing
// folder that is a symbolic link, belongs to another user or is open to group or
// others is refused with an error saying which.
base::Result<std::filesystem::path> private_image_folder();

// The checks of private_image_folder() for one folder: created 0700 when missing.
base::Result<std::filesystem::path> ensure_private_folder(const std::filesystem::path& dir);

// open(2) with O_NOFOLLOW and O_CLOEXEC added: a symbolic link at the file itself is
// refused. For files directly inside the private folder.
base::Result<UniqueFd> open_private_file(const std::filesystem::path& path, int flags,
                                         mode_t mode = 0600);

// Writes the whole file through open_private_file, replacing what was there; a file
// left half written is removed again.
base::Result<void> write_private_file(const std::filesystem::path& path,
                                      std::span<const std::uint8_t> bytes);

// The whole of a regular file below `folder`, walked one component at a time from the
// folder without following any symbolic link, so nothing outside the folder is read.
base::Result<std::vector<std::uint8_t>> read_private_file(const std::filesystem::path& folder,
                                                          const std::filesystem::path& path);

}  // namespace platform
