#pragma once
// An unbounded channel between threads with one sending and one receiving end. A send fails when
// the receiving end is gone; a receive waits and fails once the sending end is gone without a value.

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>

#include "base/result.h"

namespace memoquill {

template <class T>
class Channel {
  struct State {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<T> values;
    bool sender_alive = true;
    bool receiver_alive = true;
  };

 public:
  class Sender {
   public:
    explicit Sender(std::shared_ptr<State> state) : state_(std::move(state)) {}
    Sender(Sender&&) noexcept = default;
    Sender& operator=(Sender&&) noexcept = default;
    ~Sender() { close(); }

    // False when the receiving end is gone; the value is then dropped.
    bool send(T value) {
      if (!state_) return false;
      std::lock_guard lock(state_->mutex);
      if (!state_->receiver_alive) return false;
      state_->values.push_back(std::move(value));
      state_->ready.notify_one();
      return true;
    }

   private:
    void close() {
      if (!state_) return;
      std::lock_guard lock(state_->mutex);
      state_->sender_alive = false;
      state_->ready.notify_all();
    }
    std::shared_ptr<State> state_;
  };

  class Receiver {
   public:
    explicit Receiver(std::shared_ptr<State> state) : state_(std::move(state)) {}
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&&) noexcept = default;
    ~Receiver() {
      if (!state_) return;
      std::lock_guard lock(state_->mutex);
      state_->receiver_alive = false;
    }

    // Blocks without a time-out until a value arrives or the sending end is gone.
    Result<T> receive() {
      std::unique_lock lock(state_->mutex);
      state_->ready.wait(lock, [this] { return !state_->values.empty() || !state_->sender_alive; });
      if (state_->values.empty()) return fail("receiving on a closed channel");
      T value = std::move(state_->values.front());
      state_->values.pop_front();
      return value;
    }

   private:
    std::shared_ptr<State> state_;
  };

  static std::pair<Sender, Receiver> open() {
    auto state = std::make_shared<State>();
    return {Sender(state), Receiver(state)};
  }
};

}  // namespace memoquill
