/*
 * Provides a scriptable application handle whose state sits behind one mutex. pick_folder records
 * each request and answers from a queue of scripted answers on a new thread, and spawn_task runs
 * each task on its own thread. All those threads gather in threads_, which join_tasks and the
 * destructor drain, so callbacks have run before a test checks their effects.
 */
#include "support/test_app_handle.h"

#include <cstdlib>

namespace memoquill::test_support {

namespace fs = std::filesystem;

fs::path xdg_app_config_dir() {
  const char* config_home = std::getenv("XDG_CONFIG_HOME");
  // An empty XDG_CONFIG_HOME counts as unset: with HOME=/home/u this gives
  // /home/u/.config/com.zel.memoquill, and with no HOME it gives /.config/com.zel.memoquill.
  fs::path base = config_home != nullptr && *config_home != '\0'
                      ? fs::path(config_home)
                      : fs::path(std::getenv("HOME") ? std::getenv("HOME") : "/") / ".config";
  return base / "com.zel.memoquill";
}

TestAppHandle::~TestAppHandle() {
  // The last owner may be one of our own tasks; a thread cannot wait for itself.
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    // Joining happens after the lock is released, so tasks that call back into the handle while
    // finishing cannot deadlock.
    threads.swap(threads_);
  }
  for (auto& thread : threads) {
    if (thread.get_id() == std::this_thread::get_id()) {
      thread.detach();
    } else if (thread.joinable()) {
      thread.join();
    }
  }
}

Result<fs::path> TestAppHandle::app_config_dir() const {
  std::lock_guard lock(mutex_);
  // A scripted failure wins over a folder given to the constructor.
  if (config_dir_error_) return fail(*config_dir_error_);
  return config_dir_ ? *config_dir_ : xdg_app_config_dir();
}

void TestAppHandle::fail_config_dir(std::string text) {
  std::lock_guard lock(mutex_);
  config_dir_error_ = std::move(text);
}

void TestAppHandle::pick_folder(shell::FolderDialogRequest request, shell::FolderPicked done) {
  std::lock_guard lock(mutex_);
  folder_requests_.push_back(request);
  if (folder_answers_.empty()) return;  // the callback is dropped without a call
  auto answer = std::move(folder_answers_.front());
  folder_answers_.pop_front();
  // The callback's thread is recorded so that join_tasks waits for it too.
  threads_.emplace_back([done = std::move(done), answer = std::move(answer)] { done(answer); });
}

void TestAppHandle::script_folder_answer(std::optional<fs::path> answer) {
  std::lock_guard lock(mutex_);
  folder_answers_.push_back(std::move(answer));
}

std::vector<shell::FolderDialogRequest> TestAppHandle::folder_requests() const {
  std::lock_guard lock(mutex_);
  return folder_requests_;
}

void TestAppHandle::spawn_task(std::function<void()> work) {
  std::lock_guard lock(mutex_);
  ++tasks_started_;
  threads_.emplace_back(std::move(work));
}

std::size_t TestAppHandle::tasks_started() const {
  std::lock_guard lock(mutex_);
  return tasks_started_;
}

std::thread TestAppHandle::take_thread() {
  std::lock_guard lock(mutex_);
  // An empty list gives a default thread, which is not joinable and so ends join_tasks' loop.
  if (threads_.empty()) return {};
  std::thread thread = std::move(threads_.back());
  threads_.pop_back();
  return thread;
}

void TestAppHandle::join_tasks() {
  // Threads may start further threads while we wait, so take them one at a time.
  for (std::thread thread = take_thread(); thread.joinable(); thread = take_thread()) thread.join();
}

void AppFilesTest::store_config(std::string_view text) const {
  fs::create_directories(config_dir());
  write_file(config_file(), text);
}

}  // namespace memoquill::test_support
