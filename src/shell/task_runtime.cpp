/*
 * Runs a worker pool. spawn pushes onto the mutex-guarded queue and wakes one worker, and each
 * worker pops and runs tasks outside the lock. The destructor sets stopping_, wakes all workers
 * and joins them once the queue is empty.
 */
#include "shell/task_runtime.h"

#include <algorithm>
#include <cstdio>
#include <exception>

namespace shell {

// Examples: 2 cores give 4 workers, 32 cores give 16, and an unknown count (0) gives 4.
unsigned TaskRuntime::default_threads() { return std::clamp(std::thread::hardware_concurrency(), 4u, 16u); }

TaskRuntime::TaskRuntime(unsigned threads) {
  workers_.reserve(threads);
  // At least one worker starts even for threads == 0.
  for (unsigned i = 0; i < std::max(threads, 1u); ++i) workers_.emplace_back([this] { work_loop(); });
}

TaskRuntime::~TaskRuntime() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& worker : workers_) worker.join();
}

void TaskRuntime::spawn(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
  }
  wake_.notify_one();
}

void TaskRuntime::work_loop() {
  for (;;) {
    std::function<void()> work;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // A worker leaves only when the queue is empty, so after stopping_ is set the queued tasks
      // still run.
      if (queue_.empty()) return;
      work = std::move(queue_.front());
      queue_.pop_front();
    }
    try {
      work();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "task ended abnormally: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "task ended abnormally\n");
    }
  }
}

}  // namespace shell
