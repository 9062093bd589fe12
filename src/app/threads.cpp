/*
 * Starts detached threads that own their name and body, so nothing can join them or collect a
 * result later.
 */
#include "app/threads.hpp"

#include <system_error>
#include <thread>

#include <pthread.h>

#include "shell/shell.hpp"

namespace app {

bool spawn_thread(const std::string& name, std::function<void()> body) {
    // Catches a failed start; body runs on the new thread, where an escaping exception terminates
    // the process.
    try {
        std::thread thread([name, body = std::move(body)] {
            if (!name.empty()) pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
            body();
        });
        thread.detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

void spawn_thread_or_die(const std::string& name, std::function<void()> body) {
    if (!spawn_thread(name, std::move(body))) shell::fatal("failed to spawn thread");
}

}  // namespace app
