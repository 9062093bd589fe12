#pragma once

#include <atomic>
#include <exception>
#include <mutex>
#include <utility>

namespace base {

void log_poisoned_mutex();

// A value behind its own mutex. A holder that leaves by an exception marks the
// mutex poisoned; the mark is never cleared, and every later lock warns.
template <class T>
class Guarded {
  public:
    Guarded() = default;
    explicit Guarded(T value) : value_(std::move(value)) {}
    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

    class Guard {
      public:
        explicit Guard(Guarded& owner)
            : owner_(&owner), lock_(owner.mutex_), exceptions_(std::uncaught_exceptions()) {}
        Guard(Guard&& other) noexcept = default;
        Guard& operator=(Guard&&) = delete;
        ~Guard() {
            if (owner_ && lock_.owns_lock() && std::uncaught_exceptions() > exceptions_) {
                owner_->poisoned_.store(true);
            }
        }
        T& operator*() { return owner_->value_; }
        T* operator->() { return &owner_->value_; }

      private:
        Guarded* owner_;
        std::unique_lock<std::mutex> lock_;
        int exceptions_;
    };

    bool is_poisoned() const { return poisoned_.load(); }

  private:
    template <class U>
    friend typename Guarded<U>::Guard lock_or_recover(Guarded<U>& guarded);

    std::mutex mutex_;
    std::atomic<bool> poisoned_{false};
    T value_{};
};

// Takes the lock; a poisoned mutex is used again after a warning instead of failing.
template <class T>
typename Guarded<T>::Guard lock_or_recover(Guarded<T>& guarded) {
    typename Guarded<T>::Guard guard(guarded);
    if (guarded.poisoned_.load()) log_poisoned_mutex();
    return guard;
}

}  // namespace base
