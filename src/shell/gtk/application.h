#pragma once
// The GTK + WebKitGTK application: window "main", the page under app://localhost, the command
// bridge, the dialog plugin's dialogs and the task runtime.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <vector>

#include "base/result.h"
#include "shell/app_handle.h"
#include "shell/context.h"
#include "shell/invoke.h"
#include "shell/plugin.h"
#include "shell/run_options.h"

namespace shell::gtk {

class Application {
 public:
  Application(ShellContext context, std::vector<std::unique_ptr<Plugin>> plugins, CommandHandler handler,
              RunOptions options = {});
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Creates the window "main" and starts loading its page. GTK must have been initialised.
  memoquill::Result<void> start();
  // Runs the event loop until the window is closed.
  void run();
  // Closes the window, as the user would.
  void close();

  GtkWindow* window() const;
  WebKitWebView* view() const;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace shell::gtk
