#pragma once
// A once-only initialiser that tries again after a failed build: one caller builds while the
// others wait for it; a failure leaves nothing behind, so the next caller builds anew.

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>

#include "base/result.h"

namespace memoquill::http {

template <class T>
class RetryingOnce {
 public:
  // `build` gives Result<std::unique_ptr<T>>. Once a build succeeds, every call answers that value.
  template <class Build>
  Result<T*> get(Build&& build) {
    if (T* value = value_.load(std::memory_order_acquire)) return value;
    std::lock_guard lock(mutex_);
    if (T* value = value_.load(std::memory_order_relaxed)) return value;
    auto built = std::forward<Build>(build)();
    if (!built) return std::move(built).take_error();
    owned_ = std::move(built.value());
    value_.store(owned_.get(), std::memory_order_release);
    return owned_.get();
  }

 private:
  std::mutex mutex_;
  std::atomic<T*> value_{nullptr};
  std::unique_ptr<T> owned_;
};

}  // namespace memoquill::http
