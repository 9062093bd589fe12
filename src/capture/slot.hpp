#pragma once

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <utility>

namespace capture {

// A value behind a mutex with a condition variable for its waiters. Like app::Guarded, a
// holder that leaves by an exception marks it poisoned for good; the capture code then
// drops what it would have stored instead of trusting the value.
template <class T>
class Slot {
  public:
    Slot() = default;
    explicit Slot(T value) : value_(std::move(value)) {}
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;

    class Guard {
      public:
        explicit Guard(Slot& owner)
            : owner_(&owner), lock_(owner.mutex_), exceptions_(std::uncaught_exceptions()) {}
        Guard(Guard&&) noexcept = default;
        Guard& operator=(Guard&&) = delete;
        ~Guard() {
            if (lock_.owns_lock() && std::uncaught_exceptions() > exceptions_) {
                owner_->poisoned_.store(true);
            }
        }
        T& operator*() { return owner_->value_; }
        T* operator->() { return &owner_->value_; }
        std::unique_lock<std::mutex>& lock() { return lock_; }
        bool poisoned() const { return owner_->poisoned_.load(); }

      private:
        Slot* owner_;
        std::unique_lock<std::mutex> lock_;
        int exceptions_;
    };

    Guard lock() { return Guard(*this); }
    bool is_poisoned() const { return poisoned_.load(); }
    std::condition_variable& condition() { return condition_; }
    void notify_all() { condition_.notify_all(); }

  private:
    std::mutex mutex_;
    std::condition_variable condition_;
    std::atomic<bool> poisoned_{false};
    T value_{};
};

}  // namespace capture
