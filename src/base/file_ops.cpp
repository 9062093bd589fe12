/*
 * Implements FileOps on Linux system calls and builds link resolution and atomic replacement on
 * top of that interface. Failed file calls come back as error codes, empty optionals or entry
 * kinds. write_file_atomic follows the path to its final file, writes and syncs a temporary beside
 * it, renames that over the target and then flushes the folder; this order keeps a reader or a
 * crash from meeting a half-written target. RealFileOps holds no state, so one shared instance
 * serves all callers.
 */
#include "base/file_ops.hpp"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace base {
namespace {

// Must run right after the failed call, since a later call such as close may overwrite errno.
std::error_code last_error() {
    return {errno, std::generic_category()};
}

// Needs errno as the stat call behind rc left it. A failure such as a denied folder gives Unknown,
// so it is not mistaken for an absent entry.
EntryKind kind_of(int rc, const struct stat& st) {
    if (rc != 0)
        return errno == ENOENT || errno == ENOTDIR ? EntryKind::Missing : EntryKind::Unknown;
    if (S_ISREG(st.st_mode)) return EntryKind::Regular;
    if (S_ISDIR(st.st_mode)) return EntryKind::Directory;
    if (S_ISLNK(st.st_mode)) return EntryKind::Symlink;
    return EntryKind::Other;
}

std::error_code write_all(int fd, std::string_view bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        // write may take fewer bytes than asked: if 4096 of 10000 go out, the next round starts at
        // offset 4096 with 5904 left.
        ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return last_error();
        }
        written += static_cast<std::size_t>(n);
    }
    return {};
}

class RealFileOps final : public FileOps {
  public:
    EntryKind entry_kind(const fs::path& path) override {
        struct stat st {};
        // lstat looks at the link itself, which lets resolve_link_target see Symlink here.
        int rc = ::lstat(path.c_str(), &st);
        return kind_of(rc, st);
    }

    EntryKind target_kind(const fs::path& path) override {
        struct stat st {};
        // stat follows links, so Symlink never comes back and a dangling link counts as Missing.
        int rc = ::stat(path.c_str(), &st);
        return kind_of(rc, st);
    }

    std::optional<fs::path> read_symlink(const fs::path& path) override {
        std::error_code error;
        fs::path target = fs::read_symlink(path, error);
        if (error) return std::nullopt;
        return target;
    }

    std::optional<fs::file_time_type> modified_time(const fs::path& path) override {
        std::error_code error;
        auto time = fs::last_write_time(path, error);
        if (error) return std::nullopt;
        return time;
    }

    std::optional<std::uintmax_t> file_size(const fs::path& path) override {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) return std::nullopt;
        return static_cast<std::uintmax_t>(st.st_size);
    }

    // The flag in ReadFailure is true when the content exceeds max_bytes and false for system
    // errors and directories.
    Result<std::string, ReadFailure> read_file(const fs::path& path,
                                               std::size_t max_bytes) override {
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return tl::unexpected(ReadFailure{false, last_error()});
        // Queried through the open descriptor, so the checks concern the same file that is read,
        // even if the path is replaced meanwhile.
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            auto error = last_error();
            ::close(fd);
            return tl::unexpected(ReadFailure{false, error});
        }
        if (S_ISDIR(st.st_mode)) {
            ::close(fd);
            return tl::unexpected(
                ReadFailure{false, std::make_error_code(std::errc::is_a_directory)});
        }
        if (static_cast<std::uintmax_t>(st.st_size) > max_bytes) {
            ::close(fd);
            return tl::unexpected(
                ReadFailure{true, std::make_error_code(std::errc::file_too_large)});
        }
        std::string content;
        // One byte past the limit is enough to detect growth: with max_bytes 10, reading goes on
        // until at least 11 bytes are held or the file ends.
        auto error = read_descriptor(fd, max_bytes + 1, content);
        ::close(fd);
        if (error) return tl::unexpected(ReadFailure{false, error});
        // A file that grows while it is read is held to the same limit.
        if (content.size() > max_bytes) {
            return tl::unexpected(
                ReadFailure{true, std::make_error_code(std::errc::file_too_large)});
        }
        return content;
    }

    std::error_code write_file_synced(const fs::path& path, std::string_view bytes) override {
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return last_error();
        if (auto error = write_all(fd, bytes)) {
            ::close(fd);
            return error;
        }
        // Success is reported only after the data is flushed; write_file_atomic relies on this
        // before it renames.
        if (::fsync(fd) != 0) {
            auto error = last_error();
            ::close(fd);
            return error;
        }
        if (::close(fd) != 0) return last_error();
        return {};
    }

    std::error_code append_file(const fs::path& path, std::string_view bytes) override {
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0) return last_error();
        std::error_code error = write_all(fd, bytes);
        // Closes in either case, and a close error does not replace an earlier write error.
        if (::close(fd) != 0 && !error) error = last_error();
        return error;
    }

    std::error_code rename(const fs::path& from, const fs::path& to) override {
        if (::rename(from.c_str(), to.c_str()) != 0) return last_error();
        return {};
    }

    std::error_code rename_noreplace(const fs::path& from, const fs::path& to) override {
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
            return {};
        }
        // These two codes can mean that the flag or the call is unsupported; others, such as
        // EEXIST for an occupied target, are final.
        if (errno != EINVAL && errno != ENOSYS) return last_error();
        // File systems without the flag: a hard link never replaces either.
        if (::link(from.c_str(), to.c_str()) != 0) return last_error();
        if (::unlink(from.c_str()) != 0) return last_error();
        return {};
    }

    std::error_code remove(const fs::path& path) override {
        if (::unlink(path.c_str()) != 0) return last_error();
        return {};
    }

    std::error_code create_directories(const fs::path& path) override {
        std::error_code error;
        fs::create_directories(path, error);
        return error;
    }

    std::error_code sync_directory(const fs::path& path) override {
        int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return last_error();
        std::error_code error;
        if (::fsync(fd) != 0) error = last_error();
        ::close(fd);
        return error;
    }
};

}  // namespace

FileOps& real_file_ops() {
    static RealFileOps ops;
    return ops;
}

// A dangling link resolves to its missing target, so write_file_atomic creates that file and keeps
// the link.
fs::path resolve_link_target(FileOps& ops, const fs::path& path) {
    fs::path current = path;
    // Bounded like the kernel's own limit on nested links.
    for (int hop = 0; hop < 40 && ops.entry_kind(current) == EntryKind::Symlink; ++hop) {
        auto target = ops.read_symlink(current);
        if (!target) break;
        // A relative link counts from the folder that holds it: /etc/app/a pointing to ../b
        // becomes /etc/app/../b.
        current = target->is_absolute() ? *target : current.parent_path() / *target;
    }
    return current;
}

// Appends whole chunks, so out can end up to 65535 bytes past stop_after; a caller with a strict
// limit must check the size afterwards, as read_file does.
std::error_code read_descriptor(int fd, std::size_t stop_after, std::string& out) {
    char buffer[65536];
    while (out.size() < stop_after) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::error_code(errno, std::generic_category());
        }
        if (n == 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    return {};
}

std::error_code write_file_atomic(FileOps& ops, const fs::path& path, std::string_view bytes,
                                  std::string_view temp_suffix) {
    fs::path target = resolve_link_target(ops, path);
    // The temporary shares the target's folder so that the rename stays within one file system:
    // conf.json with suffix .tmp uses conf.json.tmp.
    fs::path temp = target;
    temp += std::string(temp_suffix);
    // Clears a leftover, including a link that the write would otherwise follow; the result is
    // ignored because an absent file is fine.
    ops.remove(temp);
    if (auto error = ops.write_file_synced(temp, bytes)) return error;
    if (auto error = ops.rename(temp, target)) return error;
    fs::path folder = target.parent_path();
    // The content is already in place; a folder that cannot be flushed changes nothing.
    ops.sync_directory(folder.empty() ? fs::path(".") : folder);
    return {};
}

}  // namespace base
