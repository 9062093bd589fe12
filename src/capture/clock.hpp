#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace capture {

// Time as the capture threads see it. Every delay, poll and time-out of a capture goes
// through it, so tests run the whole course on a clock of their own without sleeping.
class Clock {
  public:
    using Instant = std::chrono::steady_clock::time_point;

    virtual ~Clock() = default;
    virtual Instant now() = 0;
    virtual std::chrono::system_clock::time_point utc_now() = 0;
    virtual void sleep_for(std::chrono::milliseconds duration) = 0;
    // Waits on the condition (its lock held by the caller) until woken or the deadline;
    // false when the deadline passed. Spurious wake-ups return true.
    virtual bool wait_until(std::condition_variable& condition, std::unique_lock<std::mutex>& lock,
                            Instant deadline) = 0;
};

// The process's real clocks.
Clock& system_clock();

}  // namespace capture
