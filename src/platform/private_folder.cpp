/*
 * Sets up a folder that only the current user can enter, then reads and writes files in it.
 * private_image_folder picks the place and ensure_private_folder creates and checks it before any
 * path below it is used. That order matters, because open_private_file and write_private_file
 * refuse a link only at the last component and rely on the folders above. read_private_file
 * instead walks from the folder down, holding a descriptor at each step. UniqueFd closes
 * descriptors on the early error returns.
 */
#include "platform/private_folder.hpp"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "platform/paths.hpp"

namespace fs = std::filesystem;

namespace platform {
namespace {

// The default argument is evaluated at each call, so it picks up the errno of that moment. Where
// another system call comes in between, the code must be saved and passed in.
base::AppError os_error(int code = errno) {
    return base::AppError::io(std::error_code(code, std::generic_category()));
}

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    // Without this check, assigning an object to itself would close the descriptor and then keep
    // its stale number.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.release();
    }
    return *this;
}

UniqueFd::~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
}

int UniqueFd::release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
}

base::Result<fs::path> ensure_private_folder(const fs::path& dir) {
    // Creating first and accepting EEXIST leaves no gap between a check for the folder and its
    // creation.
    bool created = ::mkdir(dir.c_str(), 0700) == 0;
    if (!created && errno != EEXIST) return tl::unexpected(os_error());
    // The later checks run on this descriptor, so they describe the folder that was opened even if
    // the name is changed meanwhile.
    UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0) {
        // lstat may overwrite errno, so it is kept. The link test comes before the ENOTDIR test
        // because a link opened with these flags can also fail with ENOTDIR.
        int code = errno;
        struct stat link {};
        if (::lstat(dir.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
            return tl::unexpected(
                base::AppError::other(fmt::format("{} is a symbolic link", dir.string())));
        }
        if (code == ENOTDIR) {
            return tl::unexpected(
                base::AppError::other(fmt::format("{} is not a folder", dir.string())));
        }
        return tl::unexpected(os_error(code));
    }
    // The umask may have taken bits we need; a folder we just made gets exactly 0700.
    if (created && ::fchmod(fd.get(), 0700) != 0) return tl::unexpected(os_error());
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return tl::unexpected(os_error());
    if (st.st_uid != ::geteuid()) {
        return tl::unexpected(base::AppError::other(
            fmt::format("{} belongs to another user (uid {})", dir.string(), st.st_uid)));
    }
    // Looks only at the group and other bits: 0750 & 0077 is 0050 and is refused, 0700 gives 0 and
    // passes. An existing folder is refused rather than tightened.
    if ((st.st_mode & 0077) != 0) {
        return tl::unexpected(base::AppError::other(fmt::format(
            "{} is open to other users (mode {:o})", dir.string(), st.st_mode & 07777)));
    }
    return dir;
}

base::Result<fs::path> private_image_folder() {
    if (auto runtime = env_dir("XDG_RUNTIME_DIR")) {
        return ensure_private_folder(*runtime / "Quillora");
    }
    fs::path base = env_dir("TMPDIR").value_or(fs::path("/tmp"));
    // /tmp is shared between users, so the uid in the name keeps their folders apart.
    return ensure_private_folder(base / fmt::format("Quillora-{}", ::geteuid()));
}

base::Result<UniqueFd> open_private_file(const fs::path& path, int flags, mode_t mode) {
    UniqueFd fd(::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode));
    if (fd.get() < 0) return tl::unexpected(os_error());
    return fd;
}

base::Result<void> write_private_file(const fs::path& path, std::span<const std::uint8_t> bytes) {
    // O_TRUNC drops the old contents at once, so a write that fails later leaves no file rather
    // than the earlier one.
    auto fd = QUILLORA_TRY(open_private_file(path, O_WRONLY | O_CREAT | O_TRUNC));
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of 0 bytes sets no errno and would loop for ever if retried, so it is
            // reported as EIO.
            int code = n < 0 ? errno : EIO;
            ::unlink(path.c_str());
            return tl::unexpected(os_error(code));
        }
        done += std::size_t(n);
    }
    // Closed by hand because close can report a delayed write error, which the destructor would
    // ignore. release() comes first so that the descriptor is not closed twice.
    if (::close(fd.release()) != 0) {
        int code = errno;
        ::unlink(path.c_str());
        return tl::unexpected(os_error(code));
    }
    return {};
}

base::Result<std::vector<std::uint8_t>> read_private_file(const fs::path& folder,
                                                          const fs::path& path) {
    // A NUL would end the name the kernel sees early, so another file would be opened.
    if (path.native().find('\0') != std::string::npos) return tl::unexpected(os_error(ENOENT));
    // A trailing slash names a folder, never the file before it.
    if (path.native().ends_with('/')) return tl::unexpected(os_error(ENOTDIR));
    auto base = path_components(folder);
    auto parts = path_components(path);
    // Compares whole components, since as plain text "/a/bc" begins with "/a/b". The size test
    // comes first: it demands a name below the folder and keeps std::equal within `parts`.
    if (parts.size() <= base.size() || !std::equal(base.begin(), base.end(), parts.begin())) {
        return tl::unexpected(os_error(EACCES));
    }
    UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (dir.get() < 0) return tl::unexpected(os_error());
    for (std::size_t i = base.size(); i + 1 < parts.size(); ++i) {
        // ".." is a real folder entry, not a link, so O_NOFOLLOW would let it climb out.
        if (parts[i] == "..") return tl::unexpected(os_error(EACCES));
        UniqueFd next(
            ::openat(dir.get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (next.get() < 0) return tl::unexpected(os_error());
        // The assignment closes the parent, so only the deepest folder reached stays open.
        dir = std::move(next);
    }
    const std::string& name = parts.back();
    if (name == "..") return tl::unexpected(os_error(EACCES));
    // Non-blocking, so a pipe put in place of an image cannot hold the caller.
    UniqueFd file(::openat(dir.get(), name.c_str(),
                           O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0) return tl::unexpected(os_error());
    struct stat st {};
    if (::fstat(file.get(), &st) != 0) return tl::unexpected(os_error());
    if (!S_ISREG(st.st_mode)) return tl::unexpected(os_error(EINVAL));

    // Read straight into the result; a file that grows meanwhile is read to its end.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t used = 0;
    for (;;) {
        // read with no room returns 0, which would pass for the end of the file, so the buffer
        // grows first. An unchanged 100-byte file starts with 101 bytes: one read takes 100, the
        // next finds the end in the spare byte, and nothing is resized.
        if (used == bytes.size()) bytes.resize(bytes.size() * 2);
        ssize_t got = ::read(file.get(), bytes.data() + used, bytes.size() - used);
        if (got < 0) {
            if (errno == EINTR) continue;
            return tl::unexpected(os_error());
        }
        if (got == 0) break;
        used += static_cast<std::size_t>(got);
    }
    bytes.resize(used);
    return bytes;
}

}  // namespace platform
