/*
 * Ends the program in a fixed order, with a timer that forces the end if that order stalls.
 * request_quit starts the watchdog, records the reason, gives up shortcuts, cursor clip and tray
 * icon, then asks the shell to exit. Two sources here lead into it: termination signals, passed
 * through a pipe to an ordinary thread, and the end of a development parent process. Spawning the
 * watchdog, sleeping and forced exit go through replaceable functions.
 */
#include "app/quit.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "app/global_shortcuts.hpp"
#include "app/threads.hpp"
#include "app/tray.hpp"
#include "base/log.hpp"
#include "base/text.hpp"
#include "config/state.hpp"
#include "diagnostics/store.hpp"
#include "overlay/cursor_clip.hpp"
#include "platform/posix/instance_lock.hpp"

namespace app {
namespace {

QuitSeams default_seams() {
    return QuitSeams{
        [](const std::string& name, std::function<void()> body) {
            return spawn_thread(name, std::move(body));
        },
        [](std::chrono::nanoseconds duration) { std::this_thread::sleep_for(duration); },
        [](int code) { std::_Exit(code); },
    };
}

std::mutex g_seams_mutex;
QuitSeams g_seams = default_seams();

// The console handler: each signal adds one byte to the pipe, the thread takes
// one per quit. A full pipe drops wake-ups, which changes nothing.
std::atomic<bool> g_console_installed{false};
std::mutex g_console_mutex;
int g_wake_write = -1;

// Runs in signal context, where locks and allocation are off limits, so it only writes a byte.
// errno is restored because the interrupted code may be about to read it.
void on_console_signal(int) {
    int saved = errno;
    const char byte = 1;
    (void)!::write(g_wake_write, &byte, 1);
    errno = saved;
}

constexpr int kConsoleSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void ctrl_c_thread_loop(shell::App& app, int wake_read) {
    for (;;) {
        char byte = 0;
        ssize_t count = ::read(wake_read, &byte, 1);
        if (count < 0 && errno == EINTR) continue;
        // End of file counts as failure too: a read of 0 bytes means the write end has closed.
        if (count != 1) shell::fatal("failed to wait for console-control events");
        request_quit(app, "console", kConsoleQuitWatchdog);
    }
}

}  // namespace

QuitSeams& quit_seams() {
    return g_seams;
}

void reset_quit_seams() {
    std::lock_guard lock(g_seams_mutex);
    g_seams = default_seams();
}

// Whole seconds and the remainder are converted apart and fractions are cut: 1.5 s gives 1000 +
// 500 = 1500, and 1,999,999 ns gives 1.
std::int64_t whole_millis(std::chrono::nanoseconds duration) {
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration);
    auto nanos = duration - seconds;
    return seconds.count() * 1000 + nanos.count() / 1'000'000;
}

void quit_watchdog(std::chrono::nanoseconds duration) {
    quit_seams().sleep(duration);
    logging::warn(logging::kLib, "Quit did not finish within {}ms; forcing process exit",
                  whole_millis(duration));
    // Flushed by hand because the default exit_now is _Exit, which runs no destructors or exit
    // handlers.
    logging::flush();
    quit_seams().exit_now(0);
}

void request_quit(shell::App& app, std::string_view reason, std::chrono::nanoseconds watchdog) {
    // Armed before anything that can block, since the steps below wait for the main thread. If the
    // thread cannot start, the quit goes on without a time limit.
    if (!quit_seams().spawn(std::string(kQuitWatchdogThread),
                            [watchdog] { quit_watchdog(watchdog); })) {
        logging::warn(logging::kLib, "Failed to arm quit watchdog; relying on the graceful exit");
    }
    auto state = app.state<config::AppState>();
    diagnostics::record_info_event(state->diagnostics, "session", "quit requested",
                                   {{"reason", std::string(reason)}});
    unregister_all_shortcuts(app);
    overlay::release_cursor_clip(app);
    // The tray lives on the main thread; the watchdog is armed before we wait for it.
    app.run_on_main_and_wait([&app] { hide_tray_icon(app); });
    app.exit(0);
}

void install_console_handler(shell::App& app) {
    std::lock_guard lock(g_console_mutex);
    // Once installation has succeeded, later calls do nothing.
    if (g_console_installed.load()) return;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
    // Set before the handlers go in, because a signal may arrive as soon as the first one is
    // installed.
    g_wake_write = fds[1];
    struct sigaction action {};
    action.sa_handler = on_console_signal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls that can be restarted resume instead of failing with EINTR
    // elsewhere in the program.
    action.sa_flags = SA_RESTART;
    for (int signal : kConsoleSignals) {
        if (::sigaction(signal, &action, nullptr) != 0) {
            ::close(fds[0]);
            ::close(fds[1]);
            g_wake_write = -1;
            return;
        }
    }
    int wake_read = fds[0];
    if (!spawn_thread("", [&app, wake_read] { ctrl_c_thread_loop(app, wake_read); })) return;
    g_console_installed.store(true);
}

bool is_development_parent(std::string_view executable_name) {
    return base::ascii_equal_ignoring_case(executable_name, QUILLORA_DEV_PARENT);
}

void start_parent_watch(shell::App& app) {
    pid_t parent = ::getppid();
    // A parent of 1 means the process was started by or handed over to init, and 0 means the
    // parent is outside this PID namespace; neither is watched.
    if (parent <= 1) return;
    auto name = platform::posix::process_executable_name(parent);
    if (!name || name->empty() || !is_development_parent(*name)) return;
    // The descriptor becomes readable when the parent ends, so the thread can sleep in poll
    // without a timeout.
    int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, parent, 0));
    if (pidfd < 0) return;
    bool started = spawn_thread("quillora-parent", [&app, pidfd] {
        pollfd wanted{pidfd, POLLIN, 0};
        int ready = -1;
        do {
            ready = ::poll(&wanted, 1, -1);
        } while (ready < 0 && errno == EINTR);
        ::close(pidfd);
        // A failed poll ends the watch without quitting.
        if (ready == 1) request_quit(app, "console", kConsoleQuitWatchdog);
    });
    // Once started, the thread owns the descriptor and closes it; only a failed start leaves that
    // to this function.
    if (!started) ::close(pidfd);
}

}  // namespace app
