#pragma once
// The application handle of the GTK back end, safe to use from any thread.

#include <memory>
#include <mutex>
#include <string>

#include "shell/app_handle.h"
#include "shell/dialogs.h"
#include "shell/task_runtime.h"

namespace shell::gtk {

class GtkAppHandle final : public AppHandle {
 public:
  GtkAppHandle(std::string identifier, std::weak_ptr<NativeDialogs> dialogs, TaskRuntime* tasks)
      : identifier_(std::move(identifier)), dialogs_(std::move(dialogs)), tasks_(tasks) {}

  memoquill::Result<std::filesystem::path> app_config_dir() const override;
  void pick_folder(FolderDialogRequest request, FolderPicked done) override;
  void spawn_task(std::function<void()> work) override;

  // Called before the task runtime goes away: later tasks are dropped (their calls are rejected).
  void detach_tasks();

 private:
  std::string identifier_;
  std::weak_ptr<NativeDialogs> dialogs_;  // touched on the main thread only
  std::mutex tasks_mutex_;
  TaskRuntime* tasks_;
};

}  // namespace shell::gtk
