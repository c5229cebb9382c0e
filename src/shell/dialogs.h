#pragma once
// The native dialogs that the platform back end offers to the dialog plugin.

#include <functional>
#include <string>

#include "shell/app_handle.h"

namespace shell {

enum class MessageKind { info, warning, error };
enum class MessageButtons { ok, ok_cancel, yes_no };

struct MessageDialogRequest {
  std::string message;
  std::string title;
  MessageKind kind = MessageKind::info;
  MessageButtons buttons = MessageButtons::ok;
};

// The pressed button's text: "Ok", "Cancel", "Yes" or "No".
using MessageAnswered = std::function<void(std::string button)>;

class NativeDialogs {
 public:
  virtual ~NativeDialogs() = default;
  // Both open without blocking the event loop and answer on the main thread. Main thread only.
  virtual void show_message(MessageDialogRequest request, MessageAnswered done) = 0;
  virtual void pick_folder(FolderDialogRequest request, FolderPicked done) = 0;
};

}  // namespace shell
