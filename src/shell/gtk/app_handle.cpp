#include "shell/gtk/app_handle.h"

#include "shell/gtk/main_thread.h"
#include "shell/paths.h"

namespace shell::gtk {

memoquill::Result<std::filesystem::path> GtkAppHandle::app_config_dir() const {
  return shell::app_config_dir(identifier_);
}

void GtkAppHandle::pick_folder(FolderDialogRequest request, FolderPicked done) {
  // When the dialogs are gone (the application has ended) the callback is dropped uncalled.
  on_main_thread([dialogs = dialogs_, request = std::move(request), done = std::move(done)]() mutable {
    if (auto live = dialogs.lock()) live->pick_folder(std::move(request), std::move(done));
  });
}

void GtkAppHandle::spawn_task(std::function<void()> work) {
  std::lock_guard lock(tasks_mutex_);
  if (tasks_) tasks_->spawn(std::move(work));
}

void GtkAppHandle::detach_tasks() {
  std::lock_guard lock(tasks_mutex_);
  tasks_ = nullptr;
}

}  // namespace shell::gtk
