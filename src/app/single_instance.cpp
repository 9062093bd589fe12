/*
 * Decides at start-up whether this process becomes the running instance or hands over to one that
 * exists. A file lock settles the role. The holder listens on a socket from the GLib main loop,
 * collects each message in a Connection, and posts the activation to the main loop. A later launch
 * sends its folder and arguments, then waits for two answers: one that the message was read, one
 * that the main loop ran the posted work. If either is missing, it tries to end the holder and
 * take the lock. The state in g_primary lasts until the exit event.
 */
#include "app/single_instance.hpp"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <glib-unix.h>
#include <glib.h>
#include <sys/socket.h>
#include <unistd.h>

#include "app/actions.hpp"
#include "app/context.hpp"
#include "app/global_shortcuts.hpp"
#include "app/handover.hpp"
#include "app/threads.hpp"
#include "base/log.hpp"
#include "base/text.hpp"
#include "config/state.hpp"
#include "diagnostics/store.hpp"
#include "platform/paths.hpp"
#include "platform/posix/instance_lock.hpp"

namespace fs = std::filesystem;
namespace posix = platform::posix;

namespace app {
namespace {

using logging::kSingleInstance;
using Clock = std::chrono::steady_clock;

struct Paths {
    fs::path lock;    // main lock: held by the running instance for its lifetime
    fs::path gate;    // lets one later launch at a time hand over
    fs::path socket;  // where the running instance listens
};

// The three files share the identifier and differ in their suffix. Without a runtime folder there
// is no result, and the program runs unguarded.
std::optional<Paths> instance_paths() {
    auto dir = platform::runtime_dir();
    if (!dir) return std::nullopt;
    std::string id = kIdentifier;
    return Paths{*dir / (id + "-sim.lock"), *dir / (id + "-sin.lock"), *dir / (id + "-siw.sock")};
}

// The activation callback, shared with the hand-over closures; a call that ended
// by an exception marks it broken and later calls are skipped.
struct Activation {
    std::mutex mutex;
    bool broken = false;
    SecondInstanceCallback callback;
};

// One launch that is still sending. A source id of 0 means there is no such source to remove.
struct Connection {
    int fd = -1;
    std::vector<std::uint8_t> buffer;
    guint read_source = 0;
    guint timeout_source = 0;
};

// What the running instance holds until the exit event. Main thread only.
struct Primary {
    explicit Primary(posix::FileLock held) : lock(std::move(held)) {}
    posix::FileLock lock;
    Paths paths;
    // Both this and listen_source keep their defaults when listening fails, and the release then
    // leaves the socket path alone.
    int listen_fd = -1;
    guint listen_source = 0;
    shell::App* app = nullptr;
    std::shared_ptr<Activation> activation;
    std::map<int, Connection> connections;
};
// Null when running unguarded and after the exit event. The GLib callbacks use it without a check,
// so their sources must be removed before it is reset.
std::unique_ptr<Primary> g_primary;

// --- a later launch ------------------------------------------------------------------

Handover own_handover() {
    Handover handover;
    std::error_code error;
    auto cwd = fs::current_path(error);
    if (!error) {
        std::string text = cwd.string();
        // A folder name that conversion would alter is left out, because the altered text would
        // name a different folder. Arguments below are converted instead of dropped, so their
        // count and positions hold.
        if (to_valid_utf8(text) == text) handover.working_dir = std::move(text);
    }
    // The arguments are separated by zero bytes, and the program's own name comes first. Empty
    // ones are kept: "a", "", "b" arrives as three entries.
    std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
    std::string arg;
    while (std::getline(cmdline, arg, '\0')) handover.args.push_back(to_valid_utf8(arg));
    return handover;
}

// One exchange with the running instance; true once its main loop has taken it.
bool hand_over(const Paths& paths) {
    auto gate = posix::FileLock::open(paths.gate);
    if (!gate) {
        logging::warn(kSingleInstance, "single-instance: open(notify gate) failed ({})",
                      gate.error());
        return false;
    }
    // The gate lives to the end of the function, so the whole exchange, including both waits,
    // happens behind it.
    if (!gate->lock_within(kGateWait)) {
        logging::warn(kSingleInstance, "single-instance: notify gate timed out ({}ms)",
                      kGateWait.count());
        return false;
    }
    auto fd = posix::connect_socket(paths.socket);
    if (!fd) return false;
    auto message = encode_handover(own_handover());
    // The received byte is awaited only when the whole message went out.
    bool delivered = posix::write_all(*fd, message.data(), message.size(), kDeliveryWait) &&
                     posix::read_byte(*fd, kDeliveryWait) == kReceivedByte;
    if (!delivered) {
        ::close(*fd);
        return false;
    }
    // The received byte shows that the message was read; this second one comes from work posted to
    // the main loop. A holder that sends the first but not the second counts as hung, and false
    // leads the caller to take_over.
    auto ack = posix::read_byte(*fd, kAckWait);
    ::close(*fd);
    if (ack != kAckByte) {
        logging::warn(kSingleInstance,
                      "single-instance: main-thread ACK timed out after {}ms (zombie primary?)",
                      kAckWait.count());
        return false;
    }
    return true;
}

// Ends the lock holder, but only a process of this user running this program.
void take_over(const posix::FileLock& lock) {
    logging::info(kSingleInstance,
                  "single-instance: primary unresponsive (socket and/or main ACK); taking over");
    auto pid = lock.holder();
    // With no known holder, or with this process named as the holder, there is nothing to end; the
    // caller still waits for the lock.
    if (!pid || *pid == ::getpid()) return;
    auto own_name = posix::process_executable_name(::getpid());
    if (!own_name) return;
    auto uid = posix::process_uid(*pid);
    auto name = posix::process_executable_name(*pid);
    // A process whose owner or name cannot be read is left alone, since the number may by now
    // belong to some other program.
    if (!uid || !name) {
        logging::warn(kSingleInstance, "single-instance: could not resolve image for pid {}", *pid);
        return;
    }
    if (*uid != ::geteuid()) {
        logging::warn(kSingleInstance,
                      "single-instance: refusing to terminate pid {} (uid {} != {})", *pid, *uid,
                      ::geteuid());
        return;
    }
    if (!base::ascii_equal_ignoring_case(*name, *own_name)) {
        logging::warn(kSingleInstance, "single-instance: refusing to terminate pid {} ({} != {})",
                      *pid, *name, *own_name);
        return;
    }
    logging::info(kSingleInstance, "single-instance: terminating hung/zombie primary pid {}", *pid);
    // SIGKILL cannot be caught, so the old process runs none of its exit code, the removal of its
    // socket included.
    if (::kill(*pid, SIGKILL) != 0) {
        logging::warn(kSingleInstance, "single-instance: kill({}) failed ({})", *pid, errno);
        return;
    }
    // Checks every 10 ms for at most 8000 ms. Running out of time is not reported here, because
    // the caller's wait for the lock settles the outcome.
    auto deadline = Clock::now() + kTerminatedWait;
    while (!posix::process_ended(*pid) && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(kTakeoverPause);
}

// --- the running instance ---------------------------------------------------------------

void drop_connection(int fd, bool close_fd = true) {
    // Removes the sources before closing, so that GLib never watches a closed or reused
    // descriptor. A callback sets its own source id to 0 first and ends that source by returning
    // G_SOURCE_REMOVE. With close_fd false the caller keeps the descriptor.
    auto found = g_primary->connections.find(fd);
    if (found == g_primary->connections.end()) return;
    if (found->second.read_source != 0) g_source_remove(found->second.read_source);
    if (found->second.timeout_source != 0) g_source_remove(found->second.timeout_source);
    g_primary->connections.erase(found);
    if (close_fd) ::close(fd);
}

// A launch that has already gone must not stop this process with SIGPIPE, and a full socket must
// not block the main thread. The result is dropped, since the other side notices a missing byte by
// its own wait.
void send_byte(int fd, unsigned char byte) {
    (void)::send(fd, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
}

// On the main thread: the ACK first, so a slow activation never times a launch out.
void run_second_instance_activation(std::shared_ptr<Activation> activation, shell::App& app, int fd,
                                    const Handover& handover) {
    send_byte(fd, kAckByte);
    ::close(fd);
    std::lock_guard lock(activation->mutex);
    if (activation->broken || !activation->callback) return;
    // An exception must not reach the main loop. The flag it sets is not cleared, though later
    // launches still get their ACK above.
    try {
        activation->callback(app, handover.args, handover.working_dir);
    } catch (...) {
        activation->broken = true;
    }
}

// Takes the connection out of the map and cancels its timeout but keeps the descriptor open. From
// here it belongs to the posted work, which answers on it and closes it.
void accept_handover(int fd, Handover handover) {
    drop_connection(fd, false);
    send_byte(fd, kReceivedByte);
    // Taken out of g_primary now, because the exit event may have reset that before the posted
    // work runs.
    auto activation = g_primary->activation;
    shell::App* app = g_primary->app;
    // The reading side returns at once; the activation reaches the main loop as posted work.
    spawn_thread_or_die("", [activation, app, fd, handover = std::move(handover)]() mutable {
        app->run_on_main([activation, app, fd, handover = std::move(handover)] {
            run_second_instance_activation(activation, *app, fd, handover);
        });
    });
}

// Reads what has arrived, then looks for one complete frame. The frame is checked before `closed`,
// so a sender that writes everything and closes at once is still accepted.
gboolean on_connection_readable(int fd, GIOCondition, gpointer) {
    auto found = g_primary->connections.find(fd);
    if (found == g_primary->connections.end()) return G_SOURCE_REMOVE;
    auto& buffer = found->second.buffer;
    std::array<std::uint8_t, 4096> chunk{};
    bool closed = false;
    for (;;) {
        ssize_t count = ::recv(fd, chunk.data(), chunk.size(), MSG_DONTWAIT);
        if (count > 0) {
            buffer.insert(buffer.end(), chunk.begin(), chunk.begin() + count);
            // Stops a sender from growing the buffer without limit. A buffer this long always ends
            // below, either as an oversized body or as bytes following the frame.
            if (buffer.size() > kHandoverHeader + kMaxHandoverBody) break;
            continue;
        }
        if (count < 0 && errno == EINTR) continue;
        closed = count == 0 || errno != EAGAIN;
        break;
    }
    // With less than a full header the body length is not known yet, so the data waits for more.
    if (buffer.size() >= kHandoverHeader) {
        auto header = read_frame_header(
            std::span<const std::uint8_t, kHandoverHeader>(buffer.data(), kHandoverHeader));
        // Judged from the header alone, without waiting for the body to arrive.
        if (header.body_length > kMaxHandoverBody) {
            logging::warn(kSingleInstance,
                          "single-instance: dropping a hand-over of {} bytes (limit {})",
                          header.body_length, kMaxHandoverBody);
            found->second.read_source = 0;
            drop_connection(fd);
            return G_SOURCE_REMOVE;
        }
        std::size_t total = kHandoverHeader + header.body_length;
        if (buffer.size() >= total) {
            found->second.read_source = 0;
            // Exactly one frame is allowed per connection: a body length of 100 followed by 101
            // bytes is refused for the one left over.
            if (buffer.size() > total) {
                logging::warn(kSingleInstance,
                              "single-instance: dropping a malformed hand-over: {} bytes follow it",
                              buffer.size() - total);
                drop_connection(fd);
                return G_SOURCE_REMOVE;
            }
            if (header.kind != kHandoverKind) {
                // Not a hand-over: answered and ignored.
                send_byte(fd, kReceivedByte);
                drop_connection(fd);
                return G_SOURCE_REMOVE;
            }
            // The span points into the connection's buffer, so decoding has to finish before the
            // connection is dropped.
            auto decoded = decode_handover_body(
                std::span<const std::uint8_t>(buffer.data() + kHandoverHeader, header.body_length));
            if (!decoded) {
                logging::warn(kSingleInstance,
                              "single-instance: dropping a malformed hand-over: {}",
                              decoded.error());
                drop_connection(fd);
                return G_SOURCE_REMOVE;
            }
            accept_handover(fd, std::move(*decoded));
            return G_SOURCE_REMOVE;
        }
    }
    if (closed) {
        logging::warn(kSingleInstance, "single-instance: dropping a hand-over cut short ({} bytes)",
                      buffer.size());
        found->second.read_source = 0;
        drop_connection(fd);
        return G_SOURCE_REMOVE;
    }
    // The frame is incomplete but the sender is still there; the timeout source limits how long
    // this can last.
    return G_SOURCE_CONTINUE;
}

// Started once on accept and not restarted by arriving data, so the whole message has 5000 ms. The
// data is the descriptor, not a pointer to the Connection, so a lookup that finds nothing is
// harmless.
gboolean on_connection_timeout(gpointer data) {
    int fd = GPOINTER_TO_INT(data);
    auto found = g_primary->connections.find(fd);
    if (found == g_primary->connections.end()) return G_SOURCE_REMOVE;
    logging::warn(kSingleInstance, "single-instance: dropping a hand-over that never finished");
    found->second.timeout_source = 0;
    drop_connection(fd);
    return G_SOURCE_REMOVE;
}

// Accepts until accept4 fails, so that launches queued behind one wake-up are all taken.
gboolean on_accept(int listen_fd, GIOCondition, gpointer) {
    for (;;) {
        int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) break;
        auto uid = posix::peer_uid(fd);
        // Only the same user may activate this instance; an owner that cannot be determined is
        // refused too.
        if (!uid || *uid != ::geteuid()) {
            logging::warn(kSingleInstance, "single-instance: refusing a hand-over from uid {}",
                          uid ? std::to_string(*uid) : std::string("unknown"));
            ::close(fd);
            continue;
        }
        Connection connection;
        connection.fd = fd;
        // Hang-up and error wake the callback as well, so a sender that disappears is dropped
        // before its timeout. Neither source can fire before the entry is stored below, because
        // both run on the main loop this function is occupying.
        connection.read_source =
            g_unix_fd_add(fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                          on_connection_readable, nullptr);
        connection.timeout_source = g_timeout_add(static_cast<guint>(kDeliveryWait.count()),
                                                  on_connection_timeout, GINT_TO_POINTER(fd));
        g_primary->connections[fd] = std::move(connection);
    }
    return G_SOURCE_CONTINUE;
}

void become_primary(shell::App& app, posix::FileLock lock, const Paths& paths,
                    std::shared_ptr<Activation> activation) {
    // The pid is recorded and g_primary filled before listening starts, since on_accept and the
    // callbacks behind it rely on g_primary.
    lock.write_pid(::getpid());
    g_primary = std::make_unique<Primary>(std::move(lock));
    g_primary->paths = paths;
    g_primary->app = &app;
    g_primary->activation = std::move(activation);
    auto listening = posix::listen_socket(paths.socket);
    if (!listening) {
        // Runs on as the primary; later launches find no socket and wait for the lock.
        logging::warn(kSingleInstance, "single-instance: cannot listen on {} ({})",
                      paths.socket.string(), listening.error());
        return;
    }
    g_primary->listen_fd = *listening;
    g_primary->listen_source = g_unix_fd_add(*listening, G_IO_IN, on_accept, nullptr);
}

// Used both after a successful hand-over and when the lock cannot be had. It does not return, so
// the plugin's set-up never completes in such a process.
[[noreturn]] void end_second_instance() {
    std::exit(0);
}

// Returns success in the instance that runs on. An unusable runtime folder or lock file also
// counts as success: the program then starts without a guard, and g_primary stays null.
shell::Result<void> single_instance_acquire(shell::App& app,
                                            std::shared_ptr<Activation> activation) {
    auto paths = instance_paths();
    if (!paths) {
        logging::warn(kSingleInstance,
                      "single-instance: no private runtime folder; running unguarded");
        return {};
    }
    auto lock = posix::FileLock::open(paths->lock);
    if (!lock) {
        logging::warn(kSingleInstance, "single-instance: open(main lock) failed ({})",
                      lock.error());
        return {};
    }
    if (!lock->try_lock()) {
        // Without a socket there is nobody to hand over to, and no process is ended; this launch
        // goes straight to waiting for the lock.
        if (!posix::is_socket(paths->socket)) {
            logging::warn(kSingleInstance,
                          "single-instance: mutex held but SI socket missing; attempting takeover");
        } else {
            if (hand_over(*paths)) end_second_instance();
            take_over(*lock);
        }
        // Reached also when take_over declined to end the holder. After 8000 ms this launch gives
        // up, so that two instances do not run side by side.
        if (!lock->lock_within(kMainLockWait)) {
            logging::warn(kSingleInstance,
                          "single-instance: could not acquire mutex after takeover attempt ({}ms); "
                          "exiting",
                          kMainLockWait.count());
            end_second_instance();
        }
    }
    become_primary(app, std::move(*lock), *paths, std::move(activation));
    return {};
}

void release_single_instance_guard(shell::App&, shell::RunEventKind kind) {
    if (kind != shell::RunEventKind::Exit || !g_primary) return;
    // The socket goes before the lock, so that a launch that takes the lock next never
    // has its new socket removed by us.
    if (g_primary->listen_source != 0) g_source_remove(g_primary->listen_source);
    if (g_primary->listen_fd >= 0) {
        ::close(g_primary->listen_fd);
        ::unlink(g_primary->paths.socket.c_str());
    }
    // The descriptors are copied first because drop_connection erases from the map this loop
    // walks.
    std::vector<int> open;
    for (const auto& [fd, _] : g_primary->connections) open.push_back(fd);
    for (int fd : open) drop_connection(fd);
    g_primary->lock.unlock();
    g_primary.reset();
}

}  // namespace

// The shared Activation keeps the callback alive for the plugin and for posted work alike.
shell::Plugin single_instance_plugin(SecondInstanceCallback on_second_instance) {
    auto activation = std::make_shared<Activation>();
    activation->callback = std::move(on_second_instance);
    shell::Plugin plugin;
    plugin.name = "single-instance";
    plugin.init = [activation](shell::App& app) {
        return single_instance_acquire(app, activation);
    };
    plugin.on_run_event = release_single_instance_guard;
    return plugin;
}

// A later launch has the same effect whatever its arguments or folder, so both parameters are
// unnamed.
void on_second_instance(shell::App& app, const std::vector<std::string>&, const std::string&) {
    register_global_shortcuts(app);
    auto state = app.state<config::AppState>();
    diagnostics::record_info_event(state->diagnostics, "session", "toggle drawing requested",
                                   {{"reason", "second-instance"}});
    toggle_drawing_mode(app);
}

}  // namespace app
