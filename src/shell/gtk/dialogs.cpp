#include "shell/gtk/dialogs.h"

#include <utility>

#include "shell/gtk/glib_data.h"
#include "shell/gtk/main_thread.h"

namespace shell::gtk {

namespace {

GtkMessageType message_type(MessageKind kind) {
  switch (kind) {
    case MessageKind::warning:
      return GTK_MESSAGE_WARNING;
    case MessageKind::error:
      return GTK_MESSAGE_ERROR;
    case MessageKind::info:
      break;
  }
  return GTK_MESSAGE_INFO;
}

GtkButtonsType buttons_type(MessageButtons buttons) {
  switch (buttons) {
    case MessageButtons::ok_cancel:
      return GTK_BUTTONS_OK_CANCEL;
    case MessageButtons::yes_no:
      return GTK_BUTTONS_YES_NO;
    case MessageButtons::ok:
      break;
  }
  return GTK_BUTTONS_OK;
}

int default_response(MessageButtons buttons) {
  return buttons == MessageButtons::yes_no ? GTK_RESPONSE_YES : GTK_RESPONSE_OK;
}

// The pressed button's text. Closing the dialog otherwise (Escape, the title bar) counts as the
// negative button, or as "Ok" when that is the only one.
const char* button_text(MessageButtons buttons, int response) {
  switch (buttons) {
    case MessageButtons::yes_no:
      return response == GTK_RESPONSE_YES ? "Yes" : "No";
    case MessageButtons::ok_cancel:
      return response == GTK_RESPONSE_OK ? "Ok" : "Cancel";
    case MessageButtons::ok:
      break;
  }
  return "Ok";
}

}  // namespace

GtkDialogs::GtkDialogs(GtkWindow* parent) : parent_(parent) {
  g_object_add_weak_pointer(G_OBJECT(parent_), reinterpret_cast<gpointer*>(&parent_));
}

GtkDialogs::~GtkDialogs() {
  if (parent_) g_object_remove_weak_pointer(G_OBJECT(parent_), reinterpret_cast<gpointer*>(&parent_));
}

void GtkDialogs::show_message(MessageDialogRequest request, MessageAnswered done) {
  check_main_thread();
  if (!parent_) return;
  GtkWidget* dialog = gtk_message_dialog_new(
      parent_, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), message_type(request.kind),
      buttons_type(request.buttons), "%s", request.message.c_str());
  if (!request.title.empty()) gtk_window_set_title(GTK_WINDOW(dialog), request.title.c_str());
  // Enter presses the first button, as on the desktops where the page was designed.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), default_response(request.buttons));
  connect_signal<int>(
      GTK_DIALOG(dialog), "response",
      [buttons = request.buttons, done = std::move(done)](GtkDialog* self, int response) mutable {
        auto answered = std::exchange(done, nullptr);
        gtk_widget_destroy(GTK_WIDGET(self));
        if (answered) answered(button_text(buttons, response));
      });
  gtk_widget_show(dialog);
}

void GtkDialogs::pick_folder(FolderDialogRequest request, FolderPicked done) {
  check_main_thread();
  if (!parent_) return;
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      request.title.c_str(), parent_, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
  // A start folder that does not exist would leave the chooser on "Recent", where a typed path
  // cannot be accepted: fall back to the home folder, then to the root.
  auto* as_chooser = GTK_FILE_CHOOSER(chooser);
  if (!request.start_dir || !gtk_file_chooser_set_current_folder(as_chooser, request.start_dir->c_str()))
    if (!gtk_file_chooser_set_current_folder(as_chooser, g_get_home_dir()))
      gtk_file_chooser_set_current_folder(as_chooser, "/");
  connect_signal<int>(GTK_NATIVE_DIALOG(chooser), "response",
                      [done = std::move(done)](GtkNativeDialog* self, int response) mutable {
                        std::optional<std::filesystem::path> picked;
                        if (response == GTK_RESPONSE_ACCEPT) {
                          g_autofree gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(self));
                          if (name)
                            picked = std::filesystem::path(name);  // the file-system bytes as they are
                        }
                        auto answered = std::exchange(done, nullptr);
                        if (answered) answered(std::move(picked));
                        // The reference of gtk_file_chooser_native_new goes to an idle source, which drops it
                        // once the signal has finished.
                        g_idle_add_full(
                            G_PRIORITY_DEFAULT_IDLE, [](gpointer) { return G_SOURCE_REMOVE; }, self,
                            g_object_unref);
                      });
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

}  // namespace shell::gtk
