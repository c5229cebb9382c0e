#pragma once
// The task runtime: a fixed pool of worker threads that runs detached tasks.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace shell {

class TaskRuntime {
 public:
  // Enough workers that tasks blocked on a dialog or a slow service leave others running.
  static unsigned default_threads();

  explicit TaskRuntime(unsigned threads = default_threads());
  // Runs the queued tasks to their end, then joins the workers.
  ~TaskRuntime();
  TaskRuntime(const TaskRuntime&) = delete;
  TaskRuntime& operator=(const TaskRuntime&) = delete;

  // Queues work; nobody waits for it. A task that throws ends alone: the worker goes on.
  void spawn(std::function<void()> work);

 private:
  void work_loop();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace shell
