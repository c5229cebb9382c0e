#pragma once
// The native dialogs with GTK: a message dialog and the folder chooser, both non-blocking.

#include <gtk/gtk.h>

#include "shell/dialogs.h"

namespace shell::gtk {

// Main thread only. Once the parent window is gone, requests are dropped without a call.
class GtkDialogs final : public NativeDialogs {
 public:
  explicit GtkDialogs(GtkWindow* parent);
  ~GtkDialogs() override;
  GtkDialogs(const GtkDialogs&) = delete;
  GtkDialogs& operator=(const GtkDialogs&) = delete;

  void show_message(MessageDialogRequest request, MessageAnswered done) override;
  void pick_folder(FolderDialogRequest request, FolderPicked done) override;

 private:
  GtkWindow* parent_;  // set to null by GLib when the window is finalised
};

}  // namespace shell::gtk
