/*
 * Implements Clock with the standard library's clocks and waits, through one stateless object
 * shared by all callers.
 */
#include "capture/clock.hpp"

#include <thread>

namespace capture {
namespace {

class SystemClock final : public Clock {
  public:
    Instant now() override { return std::chrono::steady_clock::now(); }
    std::chrono::system_clock::time_point utc_now() override {
        return std::chrono::system_clock::now();
    }
    void sleep_for(std::chrono::milliseconds duration) override {
        std::this_thread::sleep_for(duration);
    }
    bool wait_until(std::condition_variable& condition, std::unique_lock<std::mutex>& lock,
                    Instant deadline) override {
        // Only the passing of the deadline gives false; a notification and a spurious wake-up look
        // alike, so callers test their condition again.
        return condition.wait_until(lock, deadline) == std::cv_status::no_timeout;
    }
};

}  // namespace

Clock& system_clock() {
    // Created on the first call; the language makes that initialisation happen once even when
    // threads race.
    static SystemClock clock;
    return clock;
}

}  // namespace capture
