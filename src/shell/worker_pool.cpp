/*
 * Moves each closure to the heap and queues it on one shared GLib thread pool, created on first
 * use.
 */
#include "shell/worker_pool.hpp"

#include <glib.h>

#include "shell/shell.hpp"

namespace shell {
namespace {

void run_work(gpointer data, gpointer) {
    // Takes ownership from spawn_blocking, so the closure is freed once it returns.
    std::unique_ptr<std::function<void()>> work(static_cast<std::function<void()>*>(data));
    (*work)();
}

GThreadPool* pool() {
    static GThreadPool* const instance = [] {
        GError* error = nullptr;
        // At most 16 closures run at once; a 17th waits for one to finish.
        GThreadPool* created = g_thread_pool_new(run_work, nullptr, 16, FALSE, &error);
        if (created == nullptr) shell::fatal("unable to create the worker pool");
        return created;
    }();
    return instance;
}

}  // namespace

void spawn_blocking(std::function<void()> work) {
    GError* error = nullptr;
    if (!g_thread_pool_push(pool(), new std::function<void()>(std::move(work)), &error)) {
        shell::fatal("unable to start a worker thread");
    }
}

}  // namespace shell
