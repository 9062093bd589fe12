#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "capture/clock.hpp"

// A clock that only moves when the code under test sleeps or waits. Actions scheduled at
// an instant run, on the waiting thread with its lock released, when time reaches them,
// so "the page answers 120 ms later" happens at exactly that moment of the run.
class FakeClock final : public capture::Clock {
  public:
    using Ms = std::chrono::milliseconds;

    Instant now() override {
        std::lock_guard lock(mutex_);
        return now_;
    }
    std::chrono::system_clock::time_point utc_now() override {
        return std::chrono::system_clock::time_point(Ms(1'700'000'000'000)) + (now() - Instant{});
    }
    void sleep_for(Ms duration) override {
        const Instant target = now() + duration;
        {
            std::lock_guard lock(mutex_);
            sleeps.push_back(duration);
        }
        while (run_next_before(target)) {
        }
        std::lock_guard lock(mutex_);
        if (now_ < target) now_ = target;
    }
    bool wait_until(std::condition_variable&, std::unique_lock<std::mutex>& lock,
                    Instant deadline) override {
        lock.unlock();
        const bool woke = run_next_before(deadline);
        if (!woke) {
            std::lock_guard guard(mutex_);
            if (now_ < deadline) now_ = deadline;
        }
        lock.lock();
        return woke;
    }

    // Runs the action when the clock reaches start + at.
    void at(Ms when, std::function<void()> action) {
        std::lock_guard lock(mutex_);
        actions_.emplace(Instant{} + when, std::move(action));
    }
    // Milliseconds since the clock's start.
    long long elapsed() { return std::chrono::duration_cast<Ms>(now() - Instant{}).count(); }

    std::vector<Ms> sleeps;

  private:
    bool run_next_before(Instant limit) {
        std::function<void()> action;
        {
            std::lock_guard lock(mutex_);
            auto next = actions_.begin();
            if (next == actions_.end() || next->first > limit) return false;
            if (now_ < next->first) now_ = next->first;
            action = std::move(next->second);
            actions_.erase(next);
        }
        action();
        return true;
    }

    std::mutex mutex_;
    Instant now_{};
    std::multimap<Instant, std::function<void()>> actions_;
};
