/*
 * Wraps flock, Unix stream sockets and /proc so that processes can settle which of them runs and
 * talk to it. A process opens the lock file and tries the lock. The winner can record its pid, and
 * a loser can ask holder() for the owner and look that pid up through the /proc readers. The
 * socket functions make the listening and the connecting end, and write_all and read_byte move
 * bytes over a connection under a deadline. FileLock closes its own descriptor, while descriptors
 * returned by listen_socket and connect_socket belong to the caller.
 */
#include "platform/posix/instance_lock.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace platform::posix {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kLockPoll{10};

// Clamped at 0 because poll takes a negative timeout as "wait for ever". With less than a
// millisecond left the result is also 0, so poll looks once and returns.
int remaining_ms(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

bool socket_address(const fs::path& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    const std::string& text = path.native();
    // The terminating NUL must fit too: with the 108 bytes Linux gives sun_path, 107 is the
    // longest path. A longer one is refused, since a shortened path would name a different socket.
    if (text.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return true;
}

// "1: FLOCK  ADVISORY  WRITE 4242 08:01:131090 0 EOF"
std::optional<pid_t> flock_holder(dev_t device, ino_t inode) {
    std::ifstream locks("/proc/locks");
    std::string line;
    char wanted[64];
    // Must match the kernel's text exactly, as ids are compared as strings: device numbers in hex
    // with at least two digits, the inode in decimal. Major 8, minor 1 and inode 131090 give
    // "08:01:131090".
    std::snprintf(wanted, sizeof wanted, "%02x:%02x:%lu", major(device), minor(device),
                  static_cast<unsigned long>(inode));
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string number, kind, advisory, mode, pid, id;
        if (!(fields >> number >> kind)) continue;
        if (kind == "->") continue;  // a waiter, not the holder
        if (!(fields >> advisory >> mode >> pid >> id)) continue;
        if (kind != "FLOCK" || id != wanted) continue;
        try {
            return static_cast<pid_t>(std::stol(pid));
        } catch (...) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

}  // namespace

tl::expected<FileLock, Errno> FileLock::open(const fs::path& path) {
    // A flock belongs to the open file, which child processes inherit. O_CLOEXEC keeps a program
    // started from here from holding the lock after this process has gone.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return tl::unexpected(errno);
    return FileLock(fd);
}

FileLock::FileLock(FileLock&& other) noexcept : fd_(other.fd_), held_(other.held_) {
    // The source must forget the descriptor, or its destructor would close it and drop the lock
    // that has just moved.
    other.fd_ = -1;
    other.held_ = false;
}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        held_ = other.held_;
        other.fd_ = -1;
        other.held_ = false;
    }
    return *this;
}

FileLock::~FileLock() {
    // Closing the last descriptor of the open file releases its flock, so no separate unlock is
    // needed.
    if (fd_ >= 0) ::close(fd_);
}

bool FileLock::try_lock() {
    if (held_) return true;
    held_ = ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
    return held_;
}

// Polls because flock itself has no timeout. The first try comes before the clock is checked, so a
// limit of zero still makes one attempt, and the wait can overrun by about one kLockPoll.
bool FileLock::lock_within(std::chrono::milliseconds limit) {
    auto deadline = Clock::now() + limit;
    while (!try_lock()) {
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(kLockPoll);
    }
    return true;
}

void FileLock::unlock() {
    if (!held_) return;
    ::flock(fd_, LOCK_UN);
    held_ = false;
}

void FileLock::write_pid(pid_t pid) {
    std::string text = std::to_string(pid) + "\n";
    // Emptied first so that nothing of a longer pid remains: "42\n" written over "13109\n" would
    // otherwise leave "42\n09\n".
    if (::ftruncate(fd_, 0) != 0) return;
    (void)::pwrite(fd_, text.data(), text.size(), 0);
}

std::optional<pid_t> FileLock::holder() const {
    struct stat st {};
    if (::fstat(fd_, &st) == 0) {
        if (auto pid = flock_holder(st.st_dev, st.st_ino)) return pid;
    }
    char buffer[32] = {};
    // Reads one byte less than the zeroed buffer holds, so strtol is sure to meet a terminator.
    ssize_t count = ::pread(fd_, buffer, sizeof buffer - 1, 0);
    if (count <= 0) return std::nullopt;
    char* end = nullptr;
    long pid = std::strtol(buffer, &end, 10);
    if (end == buffer || pid <= 0) return std::nullopt;
    return static_cast<pid_t>(pid);
}

// bind fails on a path that exists, even when its listener is long gone, hence the unlink first.
// This also takes the name away from a listener that is still alive, so the caller must already
// know that none is.
tl::expected<int, Errno> listen_socket(const fs::path& path) {
    sockaddr_un address{};
    if (!socket_address(path, address)) return tl::unexpected(ENAMETOOLONG);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return tl::unexpected(errno);
    ::unlink(path.c_str());
    // listen comes last: until then connections are refused, so nobody can connect before the mode
    // is 0600.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, 16) != 0) {
        // Saved before close, which may overwrite errno.
        int error = errno;
        ::close(fd);
        return tl::unexpected(error);
    }
    return fd;
}

tl::expected<int, Errno> connect_socket(const fs::path& path) {
    sockaddr_un address{};
    if (!socket_address(path, address)) return tl::unexpected(ENAMETOOLONG);
    // Left blocking, unlike the listening socket; write_all and read_byte ask for non-blocking
    // transfers call by call.
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return tl::unexpected(errno);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        int error = errno;
        ::close(fd);
        return tl::unexpected(error);
    }
    return fd;
}

bool is_socket(const fs::path& path) {
    struct stat st {};
    // lstat does not follow links, so a link to a socket does not count as one.
    return ::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

std::optional<uid_t> peer_uid(int fd) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return std::nullopt;
    return credentials.uid;
}

bool write_all(int fd, const void* data, std::size_t size, std::chrono::milliseconds limit) {
    // One deadline covers the whole call, so partial sends and interrupted waits do not extend it.
    auto deadline = Clock::now() + limit;
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
        pollfd wanted{fd, POLLOUT, 0};
        int ready = ::poll(&wanted, 1, remaining_ms(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE that could end
        // the process. MSG_DONTWAIT is needed because poll promises some room, not room for all of
        // `size`.
        ssize_t sent = ::send(fd, bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return false;
        }
        bytes += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

std::optional<unsigned char> read_byte(int fd, std::chrono::milliseconds limit) {
    auto deadline = Clock::now() + limit;
    for (;;) {
        pollfd wanted{fd, POLLIN, 0};
        int ready = ::poll(&wanted, 1, remaining_ms(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return std::nullopt;
        unsigned char byte = 0;
        ssize_t count = ::recv(fd, &byte, 1, MSG_DONTWAIT);
        if (count == 1) return byte;
        if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        return std::nullopt;
    }
}

std::optional<uid_t> process_uid(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Uid:", 0) != 0) continue;
        // The line lists the real, effective, saved and filesystem uids in that order, so the
        // first number is the real one.
        std::istringstream fields(line.substr(4));
        unsigned long real = 0;
        if (fields >> real) return static_cast<uid_t>(real);
    }
    return std::nullopt;
}

std::optional<std::string> process_executable_name(pid_t pid) {
    std::error_code error;
    auto target = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
    if (error) return std::nullopt;
    std::string name = target.filename().string();
    constexpr std::string_view kReplaced = " (deleted)";
    // Linux adds this suffix to the link target once the running file has been unlinked, as an
    // upgrade does: "quillora (deleted)" becomes "quillora".
    if (name.ends_with(kReplaced)) name.resize(name.size() - kReplaced.size());
    return name;
}

bool process_ended(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    // A stat file that cannot be opened or read counts as a process that has ended.
    if (!std::getline(stat, text)) return true;
    // "pid (comm) S ...": the state follows the last parenthesis.
    auto close = text.rfind(')');
    if (close == std::string::npos || close + 2 >= text.size()) return true;
    // The name may itself hold spaces and parentheses. In "77 (a) b) S 1" the last parenthesis is
    // at index 8, so the state is at index 10.
    char state = text[close + 2];
    return state == 'Z' || state == 'X';
}

}  // namespace platform::posix
