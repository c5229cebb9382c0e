#pragma once
// The native dialogs with GTK: a message dialog and the folder chooser, both non-blocking.

#include <gtk/gtk.h>

#include "shell/dialogs.h"

namespace shell::gtk {

class GtkDialogs final : public NativeDialogs {
 public:
  explicit GtkDialogs(GtkWindow* parent) : parent_(parent) {}
  void show_message(MessageDialogRequest request, MessageAnswered done) override;
  void pick_folder(FolderDialogRequest request, FolderPicked done) override;

 private:
  GtkWindow* parent_;
};

}  // namespace shell::gtk
