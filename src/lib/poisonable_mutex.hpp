// A value behind a mutex that marks itself poisoned when an exception unwinds through a
// held lock. A poisoned mutex still locks; every later lock reports the mark.
#pragma once

#include <atomic>
#include <exception>
#include <mutex>

namespace qelm {

template <typename T>
class PoisonableMutex {
 public:
  class Guard {
   public:
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    ~Guard() {
      if (std::uncaught_exceptions() > exceptions_at_lock_) owner_->poisoned_ = true;
    }
    T& value() { return owner_->value_; }
    bool poisoned() const { return was_poisoned_; }

   private:
    friend class PoisonableMutex;
    explicit Guard(PoisonableMutex& owner)
        : owner_(&owner), lock_(owner.mutex_), exceptions_at_lock_(std::uncaught_exceptions()),
          was_poisoned_(owner.poisoned_.load()) {}
    PoisonableMutex* owner_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_at_lock_;
    bool was_poisoned_;
  };

  PoisonableMutex() = default;
  explicit PoisonableMutex(T initial) : value_(std::move(initial)) {}

  Guard lock() { return Guard(*this); }

 private:
  std::mutex mutex_;
  T value_{};
  std::atomic<bool> poisoned_{false};
};

}  // namespace qelm
