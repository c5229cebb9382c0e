#pragma once
// What the back end may ask of the desktop shell: the platform-neutral face of the application.
// The GTK back end implements it in gtk/; tests implement it with real folders and threads.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "base/result.h"

namespace shell {

// A request of the dialog plugin's folder facility.
struct FolderDialogRequest {
  std::string title;
  std::optional<std::filesystem::path> start_dir;
};

// Called exactly once with the chosen folder or nothing, on a thread that is not the requester's.
// When the request cannot be handed to the main thread the callback is dropped without a call.
using FolderPicked = std::function<void(std::optional<std::filesystem::path>)>;

class AppHandle {
 public:
  virtual ~AppHandle() = default;

  // The per-user application configuration folder, or the resolver's error text.
  virtual memoquill::Result<std::filesystem::path> app_config_dir() const = 0;

  // Opens the folder dialog without blocking the caller.
  virtual void pick_folder(FolderDialogRequest request, FolderPicked done) = 0;

  // Runs work as a detached task on the task runtime's worker threads.
  virtual void spawn_task(std::function<void()> work) = 0;
};

}  // namespace shell
